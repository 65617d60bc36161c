/*
 * Simulates a SAT fiscal device whose whole memory is a key=value file. ExecutarSAT is the entry:
 * it loads the state, writes the call to a journal, decides whether a configured fault applies,
 * lets TDispositivo answer, saves the state and returns the reply. TDispositivo works on that same
 * state object, so a sale in one call is what a later call can cancel or look up by session.
 * Documents are edited as libxml2 trees and carried in the reply as base64, while signatures and
 * QR codes are filler of a fixed size.
 */
#include "fakes/sat/sat_device.h"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <unistd.h>

namespace fakes::sat {

namespace {

// A missing or unreadable file gives "", which TEstadoSAT::Ler turns into a device with default
// values.
std::string LerArquivoSat(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Without a converter the text is returned as it came. Otherwise the buffer starts larger than
// needed and is cut by what iconv left unused: "ã" enters as two bytes and leaves as one.
std::string ParaWin1252(const std::string& utf8) {
  iconv_t cd = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string entrada = utf8, saida(utf8.size() * 2 + 4, '\0');
  char* in = entrada.data();
  char* out = saida.data();
  size_t nIn = entrada.size(), nOut = saida.size();
  iconv(cd, &in, &nIn, &out, &nOut);
  iconv_close(cd);
  saida.resize(saida.size() - nOut);
  return saida;
}

// Tab separates journal fields and a line end closes a record, in the journal as in the state
// file, so both are written as two characters. The backslash is doubled so that DesescaparDiario
// can tell an escape from a real one.
std::string EscaparDiario(const std::string& texto) {
  std::string s;
  for (char c : texto) {
    if (c == '\t') s += "\\t";
    else if (c == '\n') s += "\\n";
    else if (c == '\r') s += "\\r";
    else if (c == '\\') s += "\\\\";
    else s += c;
  }
  return s;
}

std::string DesescaparDiario(const std::string& texto) {
  std::string s;
  for (size_t i = 0; i < texto.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. After any other backslash, a
    // character other than t, n or r stands for itself, which also covers "\\".
    if (texto[i] != '\\' || i + 1 == texto.size()) {
      s += texto[i];
      continue;
    }
    const char c = texto[++i];
    s += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return s;
}

// A null node gives "", so it can be applied directly to the result of Filho. libxml2 allocates
// the text, which is freed here after the copy.
std::string Conteudo(xmlNode* no) {
  if (!no) return "";
  xmlChar* texto = xmlNodeGetContent(no);
  std::string r = texto ? reinterpret_cast<const char*>(texto) : "";
  xmlFree(texto);
  return r;
}

// Looks at direct children only, takes the first match and ignores namespaces. A null parent gives
// null, so lookups can be chained through elements that may be absent.
xmlNode* Filho(xmlNode* pai, const char* nome) {
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(nome)) == 0) return n;
  return nullptr;
}

// The node belongs to no tree yet; once inserted, it is freed together with the document.
xmlNode* Novo(const char* nome, const std::string& valor) {
  xmlNode* no = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(nome));
  xmlNodeAddContent(no, reinterpret_cast<const xmlChar*>(valor.c_str()));
  return no;
}

// Before `antes` (a child of pai), or at the end when it is null.
void Inserir(xmlNode* pai, xmlNode* antes, xmlNode* novo) {
  if (antes)
    xmlAddPrevSibling(antes, novo);
  else
    xmlAddChild(pai, novo);
}

// Drops a value the caller may have sent, so that the element is not there twice. `antes` must not
// be the element being replaced, since that one is freed before the insertion.
void Substituir(xmlNode* pai, const char* nome, const std::string& valor, xmlNode* antes) {
  if (xmlNode* velho = Filho(pai, nome)) {
    xmlUnlinkNode(velho);
    xmlFreeNode(velho);
  }
  Inserir(pai, antes, Novo(nome, valor));
}

void Atributo(xmlNode* no, const char* nome, const std::string& valor) {
  xmlSetProp(no, reinterpret_cast<const xmlChar*>(nome), reinterpret_cast<const xmlChar*>(valor.c_str()));
}

double Numero(xmlNode* no) { return no ? std::atof(Conteudo(no).c_str()) : 0.0; }

// Money is added up as whole cents. Rounding matters: 0.29 * 100 is slightly below 29 in binary,
// and a plain cast would give 28.
long Centavos(double valor) { return std::lround(valor * 100.0); }

// The sign is written apart because -5 / 100 is 0 and would lose it: -5 gives "-0.05", 123456
// gives "1234.56".
std::string Dinheiro(long centavos) {
  char t[32];
  std::snprintf(t, sizeof t, "%s%ld.%02ld", centavos < 0 ? "-" : "", std::labs(centavos) / 100, std::labs(centavos) % 100);
  return t;
}

// Pads but does not cut: 7 at width 6 gives "000007", while a longer number keeps its digits.
std::string ComZeros(long valor, int largura) {
  std::string s = std::to_string(valor);
  return s.size() >= static_cast<size_t>(largura) ? s : std::string(largura - s.size(), '0') + s;
}

// Weights run 2 to 9 from the right and then start again; the input must be digits only. For "123"
// the sum is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the digit 6. Remainders 0 and 1 give 0, as
// 11 and 10 would not fit in one digit.
int DigitoMod11(const std::string& chave) {
  int soma = 0, peso = 2;
  for (auto it = chave.rbegin(); it != chave.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

// Local time. The formatted text must fit in 32 bytes with its terminator; the longest format used
// here gives 14 digits.
std::string Agora(const char* formato) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, formato, &tm);
  return texto;
}

// `base` must not be empty, or the loop would not end. Repetido("ab", 5) gives "ababa".
std::string Repetido(const std::string& base, size_t tamanho) {
  std::string s;
  while (s.size() < tamanho) s += base;
  return s.substr(0, tamanho);
}

// Nothing is signed or hashed: digest, signature and certificate are repeated text in base64, the
// digest 20 bytes long like a SHA-1 one.
xmlNode* Assinatura(const std::string& uri) {
  const std::string texto =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"" +
      uri +
      "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
      Base64Simulado(Repetido("d", 20)) + "</DigestValue></Reference></SignedInfo><SignatureValue>" +
      Base64Simulado(Repetido("assinatura-simulada", 256)) + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" +
      Base64Simulado(Repetido("certificado-simulado", 600)) +
      "</X509Certificate></X509Data></KeyInfo></Signature>";
  xmlDoc* doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "sig.xml", "UTF-8", XML_PARSE_NONET);
  // A deep copy detached from the temporary document, which can then be freed. The caller must
  // insert the node in a tree to have it released.
  xmlNode* raiz = xmlDocCopyNode(xmlDocGetRootElement(doc), nullptr, 1);
  xmlFreeDoc(doc);
  return raiz;
}

// Trailing line ends are removed, so the document ends at its last tag before it goes into base64.
std::string Serializar(xmlDoc* doc) {
  xmlChar* bytes = nullptr;
  int tamanho = 0;
  xmlDocDumpMemoryEnc(doc, &bytes, &tamanho, "UTF-8");
  std::string r(reinterpret_cast<const char*>(bytes), static_cast<size_t>(tamanho));
  xmlFree(bytes);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

// Lives for one call and keeps a reference to the caller's state, not a copy. Its changes reach
// the file when ExecutarSAT saves that state.
class TDispositivo {
 public:
  TDispositivo(TEstadoSAT& estado, int sessao) : e(estado), fSessao(sessao) {}

  // Replies are fields separated by "|", the session first and the result code second. ExecutarSAT
  // relies on this order when it damages a reply.
  std::string Resposta(const std::string& codigo, const std::string& resto) {
    return std::to_string(fSessao) + "|" + codigo + "|" + resto;
  }
  // Session 123456 with code 07004 gives "123456|07004|0000|message||", where the empty fields
  // close the reply.
  std::string Rejeicao(const std::string& codigo, const std::string& mensagem) {
    return Resposta(codigo, "0000|" + mensagem + "||");
  }
  bool CodigoValido(const std::string& codigo) const { return codigo == e.Valor("codigo"); }

  // Joins state, year and month, CNPJ, model 59, serial, receipt number and cNF, then the check
  // digit. With a nine-digit serial that is 2+4+14+2+9+6+6 = 43 digits, so the check digit is at
  // index 43, where the callers take cDV. A short CNPJ is padded with zeros and a long one cut to
  // 14.
  std::string Chave(const std::string& cnpj, long nCFe, long cNF) {
    const std::string base =
        ComZeros(std::atol(e.Valor("cuf", "35").c_str()), 2) + Agora("%y%m") + std::string(14 - std::min<size_t>(14, cnpj.size()), '0') + cnpj.substr(0, 14) +
        "59" + e.Valor("serie", kSatSerie) + ComZeros(nCFe, 6) + ComZeros(cNF, 6);
    return base + std::to_string(DigitoMod11(base));
  }

  // 06000 with the CF-e, or a rejection.
  std::string Venda(const std::string& dados, bool teste) {
    // Rejections come before the state is touched, so a refused sale uses up no receipt number.
    if (e.Valor("ativado", "1") != "1") return Rejeicao(teste ? "09002" : "06002", "SAT ainda não ativado");
    if (e.Valor("bloqueado", "0") == "1") return Rejeicao(teste ? "09003" : "06098", "SAT em processamento");
    xmlDoc* doc = xmlReadMemory(dados.data(), static_cast<int>(dados.size()), "venda.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNode* inf = doc ? Filho(xmlDocGetRootElement(doc), "infCFe") : nullptr;
    xmlNode* ide = Filho(inf, "ide");
    xmlNode* emit = Filho(inf, "emit");
    // Text that is not XML ends here too: doc is null, then inf, and the lookups below it give
    // null.
    if (!inf || !ide || !emit) {
      if (doc) xmlFreeDoc(doc);
      return Rejeicao(teste ? "09004" : "06010", "Erro de validação do conteúdo.");
    }
    const std::string cnpjAC = Conteudo(Filho(ide, "CNPJ"));
    // Compared only once a CNPJ has been stored, which AssociarAssinatura does; before that any
    // software house is accepted.
    if (!e.Valor("cnpj_ac").empty() && cnpjAC != e.Valor("cnpj_ac")) {
      xmlFreeDoc(doc);
      return Rejeicao("06003", "CNPJ da Software House não corresponde ao vinculado ao SAT");
    }
    const std::string cnpj = Conteudo(Filho(emit, "CNPJ"));
    const long nCFe = std::atol(e.Valor("proximo_ncfe", "1").c_str());
    // Keeps cNF at six digits, from 100000 to 999999, for session numbers from zero up: session
    // 123456 gives 223456 and session 950000 gives 150000. A repeated session repeats its cNF.
    const long cNF = 100000 + (fSessao % 900000);
    const std::string chave = Chave(cnpj, nCFe, cNF);
    const std::string dEmi = Agora("%Y%m%d"), hEmi = Agora("%H%M%S");
    // The 258 filler bytes divide evenly by three, so the base64 is 344 characters without
    // padding.
    const std::string qr = Base64Simulado(Repetido("qrcode-" + chave, 258));

    Atributo(inf, "versao", "0.08");
    Atributo(inf, "versaoSB", "010000");
    Atributo(inf, "Id", "CFe" + chave);
    // The first child is remembered before anything is inserted. Putting each new element before
    // that same node keeps the order of the list and leaves the caller's own elements after it.
    xmlNode* primeiro = ide->children;
    for (const auto& [nome, valor] : std::vector<std::pair<const char*, std::string>>{
             {"cUF", e.Valor("cuf", "35")}, {"cNF", ComZeros(cNF, 6)}, {"mod", "59"},
             {"nserieSAT", e.Valor("serie", kSatSerie)}, {"nCFe", ComZeros(nCFe, 6)}, {"dEmi", dEmi},
             {"hEmi", hEmi}, {"cDV", chave.substr(43)}, {"tpAmb", "2"}})
      Inserir(ide, primeiro, Novo(nome, valor));
    // The signature goes just before numeroCaixa, or at the end of ide when there is none.
    xmlNode* caixa = Filho(ide, "numeroCaixa");
    Substituir(ide, "assinaturaQRCODE", qr, caixa);
    // Name, trade name and address go before IE in this order; without an IE they are appended.
    xmlNode* ie = Filho(emit, "IE");
    Inserir(emit, ie, Novo("xNome", "Contribuinte Simulado Ltda"));
    Inserir(emit, ie, Novo("xFant", "Simulado"));
    xmlNode* ender = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("enderEmit"));
    xmlAddChild(ender, Novo("xLgr", "Rua Simulada"));
    xmlAddChild(ender, Novo("nro", "100"));
    xmlAddChild(ender, Novo("xBairro", "Centro"));
    xmlAddChild(ender, Novo("xMun", "Sao Paulo"));
    xmlAddChild(ender, Novo("CEP", "01001000"));
    Inserir(emit, ie, ender);

    long totProd = 0, totDesc = 0, totOutro = 0, totItens = 0;
    for (xmlNode* det = inf->children; det; det = det->next) {
      if (det->type != XML_ELEMENT_NODE || xmlStrcmp(det->name, reinterpret_cast<const xmlChar*>("det")) != 0)
        continue;
      // Item values are recalculated from quantity and unit price; a vProd or vItem in the request
      // is replaced.
      xmlNode* prod = Filho(det, "prod");
      const double bruto = Numero(Filho(prod, "qCom")) * Numero(Filho(prod, "vUnCom"));
      const bool trunca = Conteudo(Filho(prod, "indRegra")) == "T";
      // Rule "T" truncates to the cent, other values round: 1.25 * 1.35 = 1.6875 gives 168 cents
      // truncated and 169 rounded. The 1e-7 makes up for binary error, so 1 * 0.29 does not fall
      // to 28.
      const long vProd = trunca ? static_cast<long>(std::floor(bruto * 100.0 + 1e-7)) : Centavos(bruto);
      const long vDesc = Centavos(Numero(Filho(prod, "vDesc")));
      const long vOutro = Centavos(Numero(Filho(prod, "vOutro")));
      const long vItem = vProd - vDesc + vOutro;
      Substituir(prod, "vProd", Dinheiro(vProd), Filho(prod, "indRegra"));
      xmlNode* depois = Filho(prod, "obsFiscoDet");
      Substituir(prod, "vItem", Dinheiro(vItem), depois);
      totProd += vProd;
      totDesc += vDesc;
      totOutro += vOutro;
      totItens += vItem;
    }
    xmlNode* total = Filho(inf, "total");
    xmlNode* descAcr = Filho(total, "DescAcrEntr");
    // Discount and surcharge on the subtotal apply after the item ones. Items of 10.00 and 5.00
    // with a 1.00 subtotal discount give 1400 cents; absent elements count as zero.
    const long vCFe = totItens - Centavos(Numero(Filho(descAcr, "vDescSubtot"))) +
                      Centavos(Numero(Filho(descAcr, "vAcresSubtot")));
    xmlNode* icmsTot = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("ICMSTot"));
    for (const auto& [nome, valor] : std::vector<std::pair<const char*, long>>{
             {"vICMS", 0}, {"vProd", totProd}, {"vDesc", totDesc}, {"vPIS", 0}, {"vCOFINS", 0},
             {"vPISST", 0}, {"vCOFINSST", 0}, {"vOutro", totOutro}})
      xmlAddChild(icmsTot, Novo(nome, Dinheiro(valor)));
    // ICMSTot becomes the first child of total, and vCFe goes right behind it, ahead of what the
    // caller had sent there.
    Inserir(total, total->children, icmsTot);
    Inserir(total, icmsTot->next, Novo("vCFe", Dinheiro(vCFe)));
    xmlNode* pgto = Filho(inf, "pgto");
    long pago = 0;
    for (xmlNode* mp = pgto ? pgto->children : nullptr; mp; mp = mp->next)
      if (mp->type == XML_ELEMENT_NODE) pago += Centavos(Numero(Filho(mp, "vMP")));
    // Underpayment can be judged only now, with the total known. The document is dropped and the
    // state is still unchanged.
    if (pago < vCFe) {
      xmlFreeDoc(doc);
      return Rejeicao(teste ? "09004" : "06010", "Erro de validação do conteúdo.");
    }
    // Change is the excess paid: 20.00 for a total of 14.00 gives 6.00, and an exact payment gives
    // "0.00".
    Substituir(pgto, "vTroco", Dinheiro(pago - vCFe), nullptr);
    xmlAddNextSibling(inf, Assinatura(chave));
    const std::string cfe = Serializar(doc);
    xmlFreeDoc(doc);

    const std::string b64 = Base64Simulado(cfe);
    // A test returns the document without advancing the number or becoming the last sale, so it
    // cannot be cancelled. Its document is field 5 counting from zero, while the sale reply below
    // has it in field 6.
    if (teste) return Resposta("09000", "0000|Emitido com sucesso||" + b64 + "|" + dEmi + hEmi + "|" + ComZeros(nCFe, 6) + "|" + chave);
    // These three entries are what Cancelamento needs later: the next number, the key to compare
    // and the full sale to copy from.
    e.valores["proximo_ncfe"] = std::to_string(nCFe + 1);
    e.valores["ultima_chave"] = "CFe" + chave;
    e.valores["ultima_venda"] = b64;
    return Resposta("06000", "0000|Emitido com sucesso + conteúdo notas.|||" + b64 + "|" + dEmi + hEmi + "|CFe" +
                                 chave + "|" + Dinheiro(vCFe) + "||" + qr);
  }

  // Works for the latest sale alone. The request is checked for being well-formed XML but its
  // content is not used: the new document takes its values from the stored sale.
  std::string Cancelamento(const std::string& chave, const std::string& dados) {
    if (e.Valor("ultima_chave").empty() || chave != e.Valor("ultima_chave"))
      return Rejeicao("07007", "Cupom não pode ser cancelado: não é o último cupom emitido");
    xmlDoc* pedido = xmlReadMemory(dados.data(), static_cast<int>(dados.size()), "canc.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!pedido) return Rejeicao("07004", "Erro de validação do conteúdo.");
    xmlFreeDoc(pedido);
    std::string venda;
    Base64Reverso(e.Valor("ultima_venda"), venda);
    xmlDoc* doc = xmlReadMemory(venda.data(), static_cast<int>(venda.size()), "venda.xml", nullptr, XML_PARSE_NONET);
    xmlNode* inf = Filho(xmlDocGetRootElement(doc), "infCFe");
    xmlNode* ide = Filho(inf, "ide");
    xmlNode* emit = Filho(inf, "emit");
    const std::string cnpj = Conteudo(Filho(emit, "CNPJ"));
    // A cancellation is a document of its own, with a key and number from the same sequence as
    // sales.
    const long nCFe = std::atol(e.Valor("proximo_ncfe", "1").c_str());
    const long cNF = 100000 + (fSessao % 900000);
    const std::string nova = Chave(cnpj, nCFe, cNF);
    const std::string dEmi = Agora("%Y%m%d"), hEmi = Agora("%H%M%S");
    // An element missing from the sale gives "" and so an empty element in the cancellation.
    auto v = [&](xmlNode* pai, const char* nome) { return Conteudo(Filho(pai, nome)); };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe versao=\"0.08\" Id=\"CFe" + nova +
                      "\" chCanc=\"" + chave + "\"><dEmi>" + v(ide, "dEmi") + "</dEmi><hEmi>" + v(ide, "hEmi") +
                      "</hEmi><ide><cUF>" + v(ide, "cUF") + "</cUF><cNF>" + ComZeros(cNF, 6) +
                      "</cNF><mod>59</mod><nserieSAT>" + v(ide, "nserieSAT") + "</nserieSAT><nCFe>" + ComZeros(nCFe, 6) +
                      "</nCFe><dEmi>" + dEmi + "</dEmi><hEmi>" + hEmi + "</hEmi><cDV>" + nova.substr(43) +
                      "</cDV><CNPJ>" + v(ide, "CNPJ") + "</CNPJ><signAC>" + v(ide, "signAC") +
                      "</signAC><assinaturaQRCODE>" + Base64Simulado(Repetido("qrcode-" + nova, 258)) +
                      "</assinaturaQRCODE><numeroCaixa>" + v(ide, "numeroCaixa") + "</numeroCaixa></ide><emit><CNPJ>" +
                      cnpj + "</CNPJ><xNome>" + v(emit, "xNome") + "</xNome><xFant>" + v(emit, "xFant") +
                      "</xFant><enderEmit><xLgr>Rua Simulada</xLgr><nro>100</nro><xBairro>Centro</xBairro><xMun>Sao "
                      "Paulo</xMun><CEP>01001000</CEP></enderEmit><IE>" + v(emit, "IE") +
                      "</IE></emit><dest/><total><vCFe>" + v(Filho(inf, "total"), "vCFe") +
                      "</vCFe></total><infAdic/></infCFe></CFeCanc>";
    xmlFreeDoc(doc);
    xmlDoc* canc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "c.xml", "UTF-8", XML_PARSE_NONET);
    // The signature can be added only after parsing, since it has to be placed as a node beside
    // infCFe.
    xmlAddNextSibling(Filho(xmlDocGetRootElement(canc), "infCFe"), Assinatura(nova));
    const std::string documento = Serializar(canc);
    xmlFreeDoc(canc);
    e.valores["proximo_ncfe"] = std::to_string(nCFe + 1);
    // With the key gone, a second cancellation is refused with 07007 until another sale is made.
    e.valores.erase("ultima_chave");
    return Resposta("07000", "0000|Cupom cancelado com sucesso + conteúdo CF-e-SAT cancelado.|||" +
                                 Base64Simulado(documento) + "|" + dEmi + hEmi + "|CFe" + nova + "|||");
  }

  // The reply has 28 fields, or 27 when status_27 is "1", which leaves out the next receipt
  // number. The last number issued is the next one minus 1, so a new device shows "000000".
  std::string Status() {
    std::vector<std::string> f = {std::to_string(fSessao), "10000", "0000", "Resposta com Sucesso.", "",
                                  e.Valor("serie", kSatSerie), "DHCP", "192.168.0.50", "00:11:22:33:44:55",
                                  "255.255.255.0", "192.168.0.1", "8.8.8.8", "8.8.4.4", "CONECTADO", "ALTO",
                                  "4 Gbytes", "26 Mbytes", Agora("%Y%m%d%H%M%S"), "01.00.00",
                                  e.Valor("layout", "00.08"), ComZeros(std::atol(e.Valor("proximo_ncfe", "1").c_str()) - 1, 6),
                                  "000001"};
    if (e.Valor("status_27") != "1") f.push_back(e.Valor("proximo_ncfe", "1"));
    f.insert(f.end(), {Agora("%Y%m%d%H%M%S"), Agora("%Y%m%d%H%M%S"), e.Valor("cert_emissao", "20240115"),
                       e.Valor("cert_vencimento", "20290115"), e.Valor("estado_operacao", "0")});
    std::string r;
    for (size_t i = 0; i < f.size(); ++i) r += (i ? "|" : "") + f[i];
    return r;
  }

  // Order matters: the functions handled before CodigoValido do not compare their first argument
  // with the current activation code, or do so in their own way. Those after it can count on a
  // valid code.
  std::string Chamar(const std::string& funcao, const std::vector<std::string>& a) {
    // A missing argument reads as "", so a short list does not go out of range.
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    if (funcao == "ConsultarSAT") return Resposta("08000", "SAT em operação||");
    if (funcao == "TrocarCodigoDeAtivacao") {
      // Option "2" authenticates with the emergency code in place of the current one, which is how
      // a lost code can be replaced. The new code must come twice, equal, in arguments 2 and 3.
      const bool emergencia = arg(1) == "2";
      if (arg(0) != (emergencia ? e.Valor("emergencia", "87654321") : e.Valor("codigo")))
        return Rejeicao("18001", "Código de ativação inválido");
      if (arg(2) != arg(3)) return Rejeicao("18002", "Código de ativação de emergência Incorreto");
      e.valores["codigo"] = arg(2);
      return Resposta("18000", "0000|Código de ativação alterado com sucesso.||");
    }
    const std::string codigo = arg(0);
    if (funcao == "AtivarSAT") {
      // Activation is the default, so this succeeds only with ativado set to something else in the
      // state. It stores the new code, hence its place before the code check.
      if (e.Valor("ativado", "1") == "1") return Rejeicao("04003", "SAT já ativado");
      e.valores["codigo"] = arg(1);
      e.valores["cnpj_contribuinte"] = arg(2);
      e.valores["cuf"] = arg(3);
      e.valores["ativado"] = "1";
      return Resposta("04000", "0000|Ativado corretamente|||");
    }
    // The rejection code depends on the function: sale and cancellation have their own, and the
    // rest share 00001.
    if (!CodigoValido(codigo)) {
      if (funcao == "EnviarDadosVenda") return Rejeicao("06001", "Código de ativação inválido");
      if (funcao == "CancelarUltimaVenda") return Rejeicao("07001", "Código de ativação inválido");
      return Rejeicao("00001", "Código de ativação inválido");
    }
    if (funcao == "EnviarDadosVenda") return Venda(arg(1), false);
    if (funcao == "TesteFimAFim") return Venda(arg(1), true);
    if (funcao == "CancelarUltimaVenda") return Cancelamento(arg(1), arg(2));
    if (funcao == "ConsultarStatusOperacional") return Status();
    if (funcao == "ConsultarNumeroSessao") {
      // The stored reply is returned whole, with the session number of the original call and not
      // of this query.
      const std::string guardada = e.Valor("sessao." + arg(1));
      return guardada.empty() ? Resposta("11003", "Sessão não existe||") : guardada;
    }
    if (funcao == "AssociarAssinatura") {
      // The first 14 characters are the CNPJ that Venda will then require in ide.
      e.valores["cnpj_ac"] = arg(1).substr(0, 14);
      e.valores["assinatura"] = arg(2);
      return Resposta("13000", "0000|Assinatura do AC Registrada||");
    }
    if (funcao == "AtualizarSoftwareSAT") return Resposta("14000", "0000|Software atualizado com sucesso||");
    if (funcao == "BloquearSAT") {
      e.valores["bloqueado"] = "1";
      return Resposta("16000", "0000|Equipamento SAT bloqueado com sucesso.||");
    }
    if (funcao == "DesbloquearSAT") {
      e.valores["bloqueado"] = "0";
      return Resposta("17000", "0000|Equipamento SAT desbloqueado com sucesso.||");
    }
    if (funcao == "ComunicarCertificadoICPBRASIL") return Resposta("05000", "0000|Certificado transmitido com sucesso||");
    if (funcao == "ConfigurarInterfaceDeRede") return Resposta("12000", "0000|Rede Configurada com Sucesso||");
    if (funcao == "ExtrairLogs")
      return Resposta("15000", "0000|Transferência completa||" +
                                   Base64Simulado("20240101120000;INFO;Inicio\r\n20240101120001;INFO;Venda\r\n"));
    // Reached with a valid code but a name that matched nothing above.
    return Rejeicao("00000", "Função desconhecida");
  }

  static bool Base64Reverso(const std::string& texto, std::string& bytes);

 private:
  TEstadoSAT& e;
  int fSessao;
};

const char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gathers six bits per character and releases a byte once eight are there: "TWE=" gives "Ma".
// Decoding stops at the first "=", and a character outside the alphabet returns false, with the
// bytes decoded so far left in `bytes`. Output is appended, so the caller starts from an empty
// string.
bool TDispositivo::Base64Reverso(const std::string& texto, std::string& bytes) {
  int valor = 0, bits = 0;
  for (char c : texto) {
    if (c == '=') break;
    const char* p = std::strchr(kAlfabeto, c);
    // strchr also finds the terminator of the alphabet, so a zero byte has to be refused
    // separately.
    if (!p || !c) return false;
    valor = (valor << 6) | static_cast<int>(p - kAlfabeto);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((valor >> bits) & 0xFF);
    }
  }
  return true;
}

}  // namespace

std::string Base64Simulado(const std::string& bytes) {
  std::string r;
  int valor = 0, bits = 0;
  for (unsigned char c : bytes) {
    valor = (valor << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      r += kAlfabeto[(valor >> bits) & 0x3F];
    }
  }
  // Leftover bits are shifted up to fill one last character: "Ma" leaves four bits, 0001, which
  // become 000100, or "E", and "=" completes the group of four.
  if (bits > 0) r += kAlfabeto[(valor << (6 - bits)) & 0x3F];
  while (r.size() % 4) r += '=';
  return r;
}

// Defaults are set first and the file overrides them key by key, so a test can write just the
// entries it cares about.
TEstadoSAT TEstadoSAT::Ler(const std::string& arquivo) {
  TEstadoSAT e;
  e.valores = {{"codigo", kSatCodigoAtivacao}, {"serie", kSatSerie}, {"proximo_ncfe", "1"}, {"ativado", "1"},
               {"cuf", "35"}, {"layout", "00.08"}};
  std::istringstream linhas(LerArquivoSat(arquivo));
  for (std::string linha; std::getline(linhas, linha);) {
    const size_t igual = linha.find('=');
    // The cut is at the first "=", so the padding at the end of a base64 value stays in it. Lines
    // without one are skipped.
    if (igual != std::string::npos) e.valores[linha.substr(0, igual)] = DesescaparDiario(linha.substr(igual + 1));
  }
  return e;
}

// Rewrites the whole file, including keys this code does not know, as Ler kept them. Escaping
// holds each value to one line.
void TEstadoSAT::Gravar(const std::string& arquivo) const {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  for (const auto& [chave, valor] : valores) out << chave << '=' << EscaparDiario(valor) << '\n';
}

// `padrao` stands in for an absent key only; a key stored with an empty value gives "".
std::string TEstadoSAT::Valor(const std::string& chave, const std::string& padrao) const {
  const auto it = valores.find(chave);
  return it == valores.end() ? padrao : it->second;
}

namespace {

// An absent or non-numeric matar_pid reads as 0 and means this process.
bool OutroProcesso(const TEstadoSAT& estado) {
  const long pid = std::atol(estado.Valor("matar_pid").c_str());
  return pid > 0 && pid != static_cast<long>(::getpid());
}

// The program that called is killed (SIGKILL: no answer, no clean-up), the state written first. Named by
// matar_pid it is another process (the integrator's caller): the request it handed over goes on here.
void Matar(const TEstadoSAT& estado, const std::string& arquivoEstado) {
  estado.Gravar(arquivoEstado);
  const long pid = std::atol(estado.Valor("matar_pid").c_str());
  ::kill(pid > 0 ? static_cast<pid_t>(pid) : ::getpid(), SIGKILL);
  // When the target is this process, nothing after the signal may run, so it waits here to die.
  // With another target the function returns.
  if (!OutroProcesso(estado))
    for (;;) ::pause();
}

}  // namespace

// State is read from the file at each call and nothing is kept in memory between calls, so
// different processes can use the same device one after another.
std::string ExecutarSAT(const std::string& arquivoEstado, const std::string& funcao, int sessao,
                        const std::vector<std::string>& argumentos) {
  TEstadoSAT estado = TEstadoSAT::Ler(arquivoEstado);
  // Written before the call is handled, so a call that gets no answer or ends in a kill is
  // recorded too.
  if (const std::string diario = estado.Valor("diario"); !diario.empty()) {
    std::ofstream out(diario, std::ios::binary | std::ios::app);
    out << funcao << '\t' << sessao;
    for (const std::string& a : argumentos) out << '\t' << EscaparDiario(a);
    out << '\n';
  }
  const std::string falha = estado.Valor("falha");
  const std::string alvo = estado.Valor("falha_funcao");
  // Without a target the fault spares ConsultarNumeroSessao, so a caller can still ask for the
  // result of a failed session. A target is a comma-separated list; the added commas make whole
  // names match, not parts of them.
  const bool alvoDaFalha = alvo.empty() ? funcao != "ConsultarNumeroSessao"
                                         : ("," + alvo + ",").find("," + funcao + ",") != std::string::npos;
  const bool falhar = !falha.empty() && alvoDaFalha;
  // falha_vezes: the fault hits that many calls, then the device answers well again.
  if (falhar && !estado.Valor("falha_vezes").empty()) {
    // The count includes this call: with 2, the first call leaves 1 and the second clears the
    // fault. The second is still hit, because falha and falhar were read before the clearing.
    const long vezes = std::atol(estado.Valor("falha_vezes").c_str()) - 1;
    if (vezes > 0) {
      estado.valores["falha_vezes"] = std::to_string(vezes);
    } else {
      estado.valores.erase("falha");
      estado.valores.erase("falha_vezes");
      estado.valores.erase("falha_funcao");
    }
  }
  TDispositivo dispositivo(estado, sessao);
  std::string resposta;
  // These rejections replace the device's work: no sale is made and no reply is stored for the
  // session.
  if (falhar && (falha == "6005" || falha == "6099")) {
    resposta = dispositivo.Rejeicao("0" + falha, falha == "6005" ? "Cupom não pode ser emitido: erro de comunicação"
                                                               : "Erro desconhecido na emissão");
  } else if (falhar && falha == "sem_resposta") {
    // The request is lost before the device acts, unlike resposta_perdida below, where it acts and
    // just the answer disappears.
    resposta.clear();
  } else {
    // Killing this process here leaves the request undone. When another process is the target, the
    // request is completed first and the kill comes after the save.
    if (falhar && falha == "matar_antes" && !OutroProcesso(estado)) Matar(estado, arquivoEstado);
    resposta = dispositivo.Chamar(funcao, argumentos);
    // Stored before a fault below can alter it, so looking the session up returns the intact
    // reply. The two query functions are left out; a lookup would otherwise store a reply under
    // its own number.
    if (funcao != "ConsultarNumeroSessao" && funcao != "ConsultarSAT")
      estado.valores["sessao." + std::to_string(sessao)] = resposta;
    if (falhar && falha == "resposta_perdida") {
      resposta.clear();
    } else if (falhar && falha == "outra_sessao") {
      // Swaps the leading field for the next session number: a reply to 100 arrives marked 101
      // with the rest unchanged.
      resposta = std::to_string(sessao + 1) + resposta.substr(resposta.find('|'));
    } else if (falhar && (falha == "poucos_campos" || falha == "base64_ruim" || falha == "xml_ruim")) {
      std::vector<std::string> campos;
      std::stringstream s(resposta);
      for (std::string c; std::getline(s, c, '|');) campos.push_back(c);
      // Index of the base64 document: 5 for the end-to-end test and the log extraction, 6 for the
      // others.
      const size_t doc = campos.size() > 1 && (campos[1] == "09000" || campos[1] == "15000") ? 5 : 6;
      // Cutting at that index removes the document and what follows it. The other two faults keep
      // the field count and replace the document, either with text that is not base64 or with
      // valid base64 of unfinished XML, and leave a reply too short to hold one alone.
      if (falha == "poucos_campos") campos.resize(std::min(campos.size(), doc));
      else if (campos.size() > doc) campos[doc] = falha == "base64_ruim" ? "@@não-base64@@" : Base64Simulado("<CFe><infCFe");
      resposta.clear();
      for (size_t i = 0; i < campos.size(); ++i) resposta += (i ? "|" : "") + campos[i];
    }
  }
  // The save comes before the return, so a caller that has its answer can start the next call on
  // the updated state.
  estado.Gravar(arquivoEstado);
  // Another process is killed once the state is whole: it is the caller of this one, which acted already.
  if (falhar && (falha == "matar" || (falha == "matar_antes" && OutroProcesso(estado)))) Matar(estado, arquivoEstado);
  // Conversion is the last step: the sessions in the state keep UTF-8, and the caller gets
  // Windows-1252 unless utf8 is "1".
  return estado.Valor("utf8") == "1" ? resposta : ParaWin1252(resposta);
}

// Reads back what ExecutarSAT wrote: field 0 is the function, field 1 the session, then the
// arguments. A missing journal gives an empty list.
std::vector<std::vector<std::string>> LerDiarioSAT(const std::string& arquivo) {
  std::vector<std::vector<std::string>> linhas;
  std::istringstream texto(LerArquivoSat(arquivo));
  for (std::string linha; std::getline(texto, linha);) {
    std::vector<std::string> campos;
    size_t inicio = 0;
    for (;;) {
      const size_t tab = linha.find('\t', inicio);
      // Fields are split before unescaping, so a tab inside an argument does not divide it. An
      // empty argument, even the last one, is kept as "".
      campos.push_back(DesescaparDiario(linha.substr(inicio, tab == std::string::npos ? std::string::npos : tab - inicio)));
      if (tab == std::string::npos) break;
      inicio = tab + 1;
    }
    linhas.push_back(campos);
  }
  return linhas;
}

}  // namespace fakes::sat
