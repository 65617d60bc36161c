/*
 * Turns NF-e XML into notes held in memory and back again, with signing, checking, saving, mailing
 * and printing on the way. Incoming bytes are decoded to UTF-8 and cut into documents; each
 * becomes a NotaFiscal whose reader fills the TNFe model that its writer later serialises. Two
 * stored texts, FXMLOriginal and FXMLAssinado, sit beside the model and do not follow edits to it
 * until the XML is generated again. Signing starts from the model, while validation, signature
 * checks and saving use the stored text. The list owns the notes and runs these steps over them;
 * settings, signing, mail and printing are reached through its component.
 */
#include "nfe/sefaz/notas_fiscais.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

namespace nfe {

namespace {

const char* const kCRLF = "\r\n";

std::string Aparado(const std::string& s) {
  const size_t ini = s.find_first_not_of(" \t\r\n");
  // An empty or blank string must leave here: substr with a start of npos would throw
  // std::out_of_range.
  if (ini == std::string::npos) return "";
  return s.substr(ini, s.find_last_not_of(" \t\r\n") - ini + 1);
}

// ASCII letters only. The length never changes and the bytes of accented UTF-8 letters stay as
// they are.
std::string Minusculo(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text of the first element of that name, "" when absent.
std::string ConteudoDe(const std::string& xml, const std::string& tag) { return ConteudoTagXML(xml, tag); }

// The attribute is passed with its equals sign, and only double quotes are matched. With
// "Reference URI=" the text Reference URI="#NFe35" gives #NFe35: 14 characters plus the opening
// quote are skipped. Absent or unclosed gives "".
std::string ValorAtributo(const std::string& xml, const std::string& atributo) {
  const size_t p = xml.find(atributo + "\"");
  if (p == std::string::npos) return "";
  const size_t ini = p + atributo.size() + 1;
  const size_t fim = xml.find('"', ini);
  return fim == std::string::npos ? "" : xml.substr(ini, fim - ini);
}

const char* const kBOM = "\xEF\xBB\xBF";

// The text after a byte-order mark and the XML declaration that open it, whatever the declaration's quotes or case.
std::string SemDeclaracaoInicial(const std::string& texto) {
  // rfind with position 0 tests the prefix alone, without scanning the rest; the mark is three
  // bytes long.
  size_t ini = texto.rfind(kBOM, 0) == 0 ? 3 : 0;
  // For blank text the search returns npos, and the min turns that into the text's size, so the
  // final substr gives "" instead of throwing.
  ini = std::min(texto.size(), texto.find_first_not_of(" \t\r\n", ini));
  if (Minusculo(texto.substr(ini, 5)) == "<?xml") {
    const size_t fim = texto.find("?>", ini);
    // A declaration that is never closed stays in the text.
    if (fim != std::string::npos) ini = fim + 2;
  }
  return texto.substr(ini);
}

// The encoding the opening declaration names, lower case; "" for none.
std::string CodificacaoDeclarada(const std::string& bytes) {
  size_t ini = bytes.find_first_not_of(" \t\r\n");
  if (ini == std::string::npos || Minusculo(bytes.substr(ini, 5)) != "<?xml") return "";
  const size_t fim = bytes.find("?>", ini);
  if (fim == std::string::npos) return "";
  // Lowered as a whole, so that the keyword and the encoding's name can both be compared in lower
  // case.
  const std::string declaracao = Minusculo(bytes.substr(ini, fim - ini));
  size_t p = declaracao.find("encoding");
  if (p == std::string::npos) return "";
  // The search starts at the keyword and so passes over the version's quotes. The closing quote
  // must be the same character as the opening one: encoding='ISO-8859-1' gives iso-8859-1.
  p = declaracao.find_first_of("\"'", p);
  if (p == std::string::npos) return "";
  const size_t q = declaracao.find(declaracao[p], p + 1);
  return q == std::string::npos ? "" : declaracao.substr(p + 1, q - p - 1);
}

}  // namespace

std::string TextoDeBytesXML(const std::string& bytes) {
  if (bytes.rfind(kBOM, 0) == 0) return bytes.substr(3);
  const std::string codificacao = CodificacaoDeclarada(bytes);
  // The converted text still carries its old declaration; LoadFromString drops it before the first
  // note is read.
  if (codificacao == "iso-8859-1" || codificacao == "latin1" || codificacao == "windows-1252" ||
      codificacao == "cp1252")
    return Win1252ToUtf8(bytes);
  if (codificacao.empty() && !IsValidUtf8(bytes)) return Win1252ToUtf8(bytes);
  // Bytes declared under any other name, UTF-8 included, are returned unchanged and without a
  // validity check.
  return bytes;
}

// ---------------------------------------------------------------------------------------------- NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais& Collection)
    : FColecao(Collection),
      FNFe(std::make_unique<TNFe>()),
      FNFeR(std::make_unique<TNFeR>(FNFe.get())),
      FNFeW(std::make_unique<TNFeW>(FNFe.get())) {
  // The reader and the writer were just built on the raw FNFe pointer. FNFe must therefore stay
  // declared before them in the class, since members initialise in declaration order, and must not
  // be replaced while they live.
  TConfiguracoesNFe& conf = Configuracoes();
  FNFe->Ide.modelo = conf.Geral().ModeloDFCodigo();
  FNFe->infNFe.SetVersao(VersaoDFParaDbl(conf.Geral().VersaoDF));
  FNFe->Ide.tpNF = tnSaida;
  FNFe->Ide.indPag = ipVista;
  FNFe->Ide.verProc = "DAZoNFe";
  FNFe->Ide.tpAmb = conf.WebServices().Ambiente;
  FNFe->Ide.tpEmis = conf.Geral().FormaEmissao;
  if (IDAZoDANFe* danfe = Componente().DANFE()) FNFe->Ide.tpImp = danfe->TipoDANFE();
  FNFe->Emit.EnderEmit.xPais = "BRASIL";
  FNFe->Emit.EnderEmit.cPais = 1058;
  FNFe->Emit.EnderEmit.nro = "SEM NUMERO";
  FNFe->Dest.EnderDest.xPais = "BRASIL";
  FNFe->Dest.EnderDest.cPais = 1058;
}

NotaFiscal::~NotaFiscal() {
  // Writer, then reader, then the document they work on.
  FNFeW.reset();
  FNFeR.reset();
  FNFe.reset();
}

TDAZoNFe& NotaFiscal::Componente() const { return FColecao.DAZoNFe(); }
TConfiguracoesNFe& NotaFiscal::Configuracoes() const { return Componente().Configuracoes(); }

void NotaFiscal::SetXMLOriginal(const std::string& AValue) {
  FXMLOriginal = XMLDeclaradoUTF8(AValue) ? AValue : ConverterXMLParaUTF8(AValue);
  // Only the presence of the tag is tested; whether the signature holds is for
  // VerificarAssinatura. Clearing the signed text otherwise makes XMLAssinado sign afresh instead
  // of returning the signature of an older text.
  if (Minusculo(FXMLOriginal).find("<signature") != std::string::npos)
    FXMLAssinado = FXMLOriginal;
  else
    FXMLAssinado.clear();
}

const std::string& NotaFiscal::XMLAssinado() {
  // This getter can therefore generate, sign and save a file, and what Assinar throws reaches its
  // caller.
  if (FXMLAssinado.empty()) Assinar();
  return FXMLAssinado;
}

// The status answers below come from the protocol group of the model, not from the stored XML
// text.
int NotaFiscal::cStat() const { return FNFe->procNFe.cStat; }
std::string NotaFiscal::Msg() const { return FNFe->procNFe.xMotivo; }
bool NotaFiscal::Confirmada() const { return TDAZoNFe::CstatConfirmada(cStat()); }
bool NotaFiscal::Processada() const { return TDAZoNFe::CstatProcessado(cStat()); }
bool NotaFiscal::Cancelada() const { return TDAZoNFe::CstatCancelada(cStat()); }
// Letters fall away, so "NFe3524" gives "3524". An ID without digits gives "", which
// NomeArquivoPadrao refuses.
std::string NotaFiscal::NumID() const { return ApenasDigitos(FNFe->infNFe.ID); }

std::string NotaFiscal::GerarXML() {
  Gerar(false);
  return FXMLOriginal;
}

void NotaFiscal::Gerar(bool ComTXT) {
  // Kept because generation may change the ID, and the comparison below needs the old one.
  const std::string idAnterior = FNFe->infNFe.ID;
  TConfiguracoesNFe& conf = Configuracoes();
  // The settings are copied on each run, so a change made after the note was created still takes
  // effect.
  FNFeW->Gerador.Opcoes.FormatoAlerta = conf.Geral().FormatoAlerta();
  FNFeW->Gerador.Opcoes.RetirarAcentos = conf.Geral().RetirarAcentos;
  FNFeW->Gerador.Opcoes.RetirarEspacos = conf.Geral().RetirarEspacos;
  FNFeW->Gerador.Opcoes.IdentarXML = conf.Geral().IdentarXML;
  FNFeW->Opcoes.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios;
  FNFeW->Opcoes.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios;
  FNFeW->Opcoes.CamposFatObrigatorios = conf.Geral().CamposFatObrigatorios;
  FNFeW->Opcoes.ForcarGerarTagRejeicao938 = conf.Geral().ForcarGerarTagRejeicao938;
  if (!ComTXT) {
    ConfiguracaoFusoHorario().Assign(conf.WebServices().TimeZoneConf());
    FNFeW->IdCSRT = conf.RespTec().IdCSRT;
    FNFeW->CSRT = conf.RespTec().CSRT;
  }
  FNFeW->Opcoes.GerarTXTSimultaneamente = ComTXT;

  FNFeW->GerarXml();
  // Text without a signature also empties FXMLAssinado, so generating again discards an earlier
  // signature unless the writer puts one out.
  SetXMLOriginal(FNFeW->Gerador.ArquivoFormatoXML);
  if (!FNomeArq.empty() && FNFe->infNFe.ID != idAnterior)
    FNomeArq = CalcularNomeArquivoCompleto("", std::filesystem::path(FNomeArq).parent_path().string());
  FAlertas.clear();
  for (const std::string& alerta : FNFeW->Gerador.ListaDeAlertas) {
    if (!FAlertas.empty()) FAlertas += kCRLF;
    FAlertas += alerta;
  }
}

void NotaFiscal::Assinar() {
  TDAZoNFe& componente = Componente();
  // Comes before generation, so an exception here leaves both stored texts as they were.
  if (!componente.OnAntesDeAssinar()) componente.SSL().ValidarCNPJCertificado(FNFe->Emit.CNPJCPF);

  std::string xml = GerarXML();
  if (!XMLDeclaradoUTF8(xml)) xml = ConverterXMLParaUTF8(xml);
  const std::string assinado = componente.SSL().Assinar(xml, "NFe", "infNFe");
  // Both texts are assigned directly, not through SetXMLOriginal, so the signed bytes stay exactly
  // as the facade returned them.
  FXMLAssinado = assinado;
  FXMLOriginal = assinado;

  // The signature goes back into the model so that a later generation can write it and the QR code
  // below can use its digest.
  FNFe->signature.URI = ValorAtributo(assinado, "Reference URI=");
  FNFe->signature.DigestValue = ConteudoDe(assinado, "DigestValue");
  FNFe->signature.SignatureValue = ConteudoDe(assinado, "SignatureValue");
  FNFe->signature.X509Certificate = ConteudoDe(assinado, "X509Certificate");

  // The QR code needs DigestValue, so it can only be built after signing. The signature covers
  // infNFe, and the supplement lies outside that element, so adding it does not alter what was
  // signed.
  if (FNFe->Ide.modelo == 65) {
    const TIde& ide = FNFe->Ide;
    // A foreign buyer's identifier takes precedence over the CNPJ or CPF; a buyer with neither
    // gives "".
    const std::string destinatario =
        Aparado(!FNFe->Dest.idEstrangeiro.empty() ? FNFe->Dest.idEstrangeiro : FNFe->Dest.CNPJCPF);
    const double versao = FNFe->infNFe.Versao();
    FNFe->infNFeSupl.qrCode = componente.GetURLQRCode(
        ide.cUF, ide.tpAmb, NumID(), destinatario, ide.dEmi, FNFe->Total.ICMSTot.vNF, FNFe->Total.ICMSTot.vICMS,
        FNFe->signature.DigestValue, versao);
    // A note of version 3.10 leaves urlChave untouched.
    if (versao >= 4) FNFe->infNFeSupl.urlChave = componente.GetURLConsultaNFCe(ide.cUF, ide.tpAmb, versao);
    // Run for its effect on the stored texts: SetXMLOriginal refills FXMLAssinado from the new
    // text, which is what gets saved below.
    GerarXML();
  }

  if (Configuracoes().Arquivos().Salvar && !Configuracoes().Arquivos().SalvarApenasNFeProcessadas) {
    // Unlike GravarXML, this does not store the computed name in FNomeArq.
    const std::string nome = FNomeArq.empty() ? CalcularNomeArquivoCompleto() : FNomeArq;
    componente.Gravar(nome, FXMLAssinado);
  }
}

std::string NotaFiscal::ExtrairNFe() const {
  const std::string& xml = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  // An NFe inside nfeProc may inherit its namespace from the wrapper. Cut out alone it has to
  // carry the namespace itself, or the schema and signature checks would see a different element.
  return ExtrairGrupoComNamespace(xml, "NFe", kNamespaceNFe);
}

void NotaFiscal::Validar() {
  const std::string nfe = ExtrairNFe();
  bool valido = false;
  std::string msg;
  if (nfe.empty()) {
    msg = "NFe não encontrada no XML";
  } else {
    bool ok = false;
    TfscVersaoDF versao = DblParaVersaoDF(ok, FNFe->infNFe.Versao());
    const TfscModeloDF modelo = StrParaModeloDF(ok, std::to_string(FNFe->Ide.modelo));
    // The service that the version, model and state select decides the layout, and with it the
    // schema file.
    const TLayOut layout =
        TDAZoNFe::EhAutorizacao(versao, modelo, FNFe->Ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
    const std::string schema = Componente().GerarNomeArqSchema(layout, FNFe->infNFe.Versao());
    valido = Componente().SSL().Validar(nfe, schema, msg);
  }
  // Success does not reset the error texts, so they may still describe an earlier failure; the
  // absence of an exception is the verdict.
  if (valido) return;
  // The short message ends with the writer's alerts from the last generation; only the complete
  // one adds the schema's own message.
  FErroValidacao = "Falha na validação dos dados da nota: " + std::to_string(FNFe->Ide.nNF) + kCRLF + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + kCRLF + msg;
  throw EDAZoNFeException(Configuracoes().Geral().ExibirErroSchema ? FErroValidacaoCompleto : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  const std::string nfe = ExtrairNFe();
  bool valido = false;
  std::string msg;
  // Emptied first, so that a failed check cannot leave the certificate of an earlier one behind.
  FAssinaturaVerificada = {};
  if (nfe.empty())
    msg = "NFe não encontrada no XML";
  else
    valido = Componente().SSL().VerificarAssinatura(nfe, msg, "infNFe");
  // Read straight after the check, because the facade belongs to the component and serves all its
  // notes.
  if (valido) FAssinaturaVerificada = Componente().SSL().UltimaAssinaturaVerificada();
  if (!valido)
    FErroValidacao =
        "Falha na validação da assinatura da nota: " + std::to_string(FNFe->Ide.nNF) + kCRLF + msg;
  return valido;
}

bool NotaFiscal::LerXML(const std::string& AXML) {
  // The text is stored before parsing, so it is replaced even when the reader then refuses it.
  SetXMLOriginal(AXML);
  // The reader parses the text itself: each value is decoded on its own, never the whole text.
  FNFeR->Arquivo = AXML;
  return FNFeR->LerXml();
}

// The name in the message follows the model in the settings, which can differ from this note's own
// Ide.modelo.
void NotaFiscal::ChecarDANFE() const {
  if (Componente().DANFE() == nullptr)
    throw EDAZoNFeException("Componente DA" + ModeloDFParaPrefixo(Configuracoes().Geral().ModeloDF()) +
                            " não associado.");
}

void NotaFiscal::Imprimir() {
  ChecarDANFE();
  Componente().DANFE()->ImprimirDANFE(FNFe.get());
}

void NotaFiscal::ImprimirPDF() {
  ChecarDANFE();
  Componente().DANFE()->ImprimirDANFEPDF(FNFe.get());
}

bool NotaFiscal::ImprimirPDF(std::ostream& AStream) {
  ChecarDANFE();
  // Only a string stream can be emptied, which keeps old content from remaining after a shorter
  // new one. Any other stream is written from its current position.
  if (auto* s = dynamic_cast<std::stringstream*>(&AStream)) s->str("");
  Componente().DANFE()->ImprimirDANFEPDF(AStream, FNFe.get());
  return true;
}

bool NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // Generated only when there is no text yet: edits made to the model since the last generation
  // are not in the file unless GerarXML is called first.
  if (FXMLOriginal.empty()) GerarXML();
  // Set before writing, so the new name stays even when the write fails.
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return Componente().Gravar(FNomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarStream(std::ostream& AStream) {
  if (FXMLOriginal.empty()) GerarXML();
  if (auto* s = dynamic_cast<std::stringstream*>(&AStream)) s->str("");
  AStream.write(FXMLOriginal.data(), static_cast<std::streamsize>(FXMLOriginal.size()));
  return true;
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::vector<std::string>& sMensagem, bool EnviaPDF,
                             const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                             const std::vector<std::string>& sReplyTo) {
  TDAZoNFe& componente = Componente();
  if (componente.MAIL() == nullptr) throw EDAZoNFeException("Componente DAZoMail não associado");
  // The caller's list is const, and the PDF's path may have to be appended.
  std::vector<std::string> anexos = Anexos;
  std::stringstream stream;
  GravarStream(stream);
  if (EnviaPDF)
    if (IDAZoDANFe* danfe = componente.DANFE()) {
      // The PDF has to be printed first, since ArquivoPDF is read afterwards for the attachment.
      danfe->ImprimirDANFEPDF(FNFe.get());
      anexos.push_back(danfe->ArquivoPDF());
    }
  // The XML was just written into this stream; reading has to begin at its first byte.
  stream.seekg(0);
  componente.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &stream, NumID() + "-nfe.xml", sReplyTo);
}

std::string NotaFiscal::NomeArquivoPadrao() const {
  const std::string chave = NumID();
  if (chave.empty()) throw EDAZoNFeException("ID Inválido. Impossível Salvar XML");
  return chave + "-nfe.xml";
}

std::string NotaFiscal::PastaArquivoPadrao() const {
  TConfiguracoesNFe& conf = Configuracoes();
  // Without EmissaoPathNFe the date is that of the call, so the folder may differ when the same
  // note is saved on another day.
  const TDateTime data = conf.Arquivos().EmissaoPathNFe ? FNFe->Ide.dEmi : Now();
  return ComBarraFinal(conf.Arquivos().GetPathNFe(data, FNFe->Emit.CNPJCPF, FNFe->Emit.IE, FNFe->Ide.modelo));
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo, std::string PathArquivo) {
  if (NomeArquivo.empty()) NomeArquivo = NomeArquivoPadrao();
  // A name that contains a slash counts as complete and PathArquivo is ignored: "/tmp/a.xml" stays
  // as it is, while "a.xml" with "/out" gives "/out/a.xml".
  if (NomeArquivo.find('/') != std::string::npos) return NomeArquivo;
  PathArquivo = Aparado(PathArquivo);
  PathArquivo = PathArquivo.empty() ? PastaArquivoPadrao() : ComBarraFinal(PathArquivo);
  return PathArquivo + NomeArquivo;
}

// ------------------------------------------------------------------------------------------- TNotasFiscais

TNotasFiscais::TNotasFiscais(TDAZoComponent* AOwner) : FDAZoNFe(dynamic_cast<TDAZoNFe*>(AOwner)) {
  // The cast gives null for an owner of another type and for a null owner alike, so both end here.
  if (FDAZoNFe == nullptr) throw EDAZoNFeException("AOwner deve ser do tipo TDAZoNFe");
}

NotaFiscal& TNotasFiscais::Add() {
  auto nota = std::make_unique<NotaFiscal>(*this);
  // Taken before the move empties the pointer. The note itself stays at the same heap address, so
  // the reference holds until the note is deleted or the list cleared.
  NotaFiscal& ref = *nota;
  FItems.Add(std::move(nota));
  return ref;
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
  auto nota = std::make_unique<NotaFiscal>(*this);
  NotaFiscal& ref = *nota;
  // The list receives a raw pointer, and ownership is released only after Insert returns. If
  // Insert throws, the unique_ptr still frees the note.
  FItems.Insert(Index, nota.get());
  nota.release();
  return ref;
}

void TNotasFiscais::SetItem(int, const NotaFiscal&) {
  throw EDAZoNFeException("Uma NotaFiscal não pode ser copiada para outra");
}

void TNotasFiscais::GerarNFe() {
  for (int i = 0; i < Count(); ++i) Items(i).GerarXML();
}

void TNotasFiscais::Assinar() {
  // Notes signed before an exception stay signed, and their files may already have been written.
  for (int i = 0; i < Count(); ++i) Items(i).Assinar();
}

void TNotasFiscais::Validar() {
  for (int i = 0; i < Count(); ++i) Items(i).Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
  Erros.clear();
  if (Count() == 0) {
    Erros = "Nenhuma " + ModeloDFParaPrefixo(FDAZoNFe->Configuracoes().Geral().ModeloDF()) + " carregada";
    return false;
  }
  bool ok = true;
  for (int i = 0; i < Count(); ++i) {
    // A failing note does not end the loop, so Erros gathers the messages of all failing notes.
    if (Items(i).VerificarAssinatura()) continue;
    Erros += Items(i).ErroValidacao() + kCRLF;
    ok = false;
  }
  return ok;
}

IDAZoDANFe& TNotasFiscais::ChecarDANFE() const {
  IDAZoDANFe* danfe = FDAZoNFe->DANFE();
  if (danfe == nullptr) throw EDAZoNFeException("Componente DANFE não associado.");
  return *danfe;
}

// A null document stands for the whole list here and in the calls below, whereas a note's own
// Imprimir passes its TNFe.
void TNotasFiscais::Imprimir() { ChecarDANFE().ImprimirDANFE(nullptr); }
void TNotasFiscais::ImprimirCancelado() { ChecarDANFE().ImprimirDANFECancelado(nullptr); }
void TNotasFiscais::ImprimirResumido() { ChecarDANFE().ImprimirDANFEResumido(nullptr); }
void TNotasFiscais::ImprimirPDF() { ChecarDANFE().ImprimirDANFEPDF(nullptr); }
void TNotasFiscais::ImprimirPDF(std::ostream& AStream) { ChecarDANFE().ImprimirDANFEPDF(AStream, nullptr); }
void TNotasFiscais::ImprimirResumidoPDF() { ChecarDANFE().ImprimirDANFEResumidoPDF(nullptr); }
void TNotasFiscais::ImprimirResumidoPDF(std::ostream& AStream) {
  ChecarDANFE().ImprimirDANFEResumidoPDF(AStream, nullptr);
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe) {
  const AnsiString bytes = LerArquivo(CaminhoArquivo);
  // Marks where the notes of this call begin; only those receive the file's name.
  const int antes = Count();
  bool ok = false;
  // The reader for a single document goes first. Only fdNaoXML and fdNaoNFe lead on to splitting
  // the text; any other refusal is final.
  const TFalhaDocumento falha = LoadFromDocumento(bytes, AGerarNFe);
  if (falha == TFalhaDocumento::fdNenhuma)
    ok = true;
  else if (falha == TFalhaDocumento::fdNaoXML || falha == TFalhaDocumento::fdNaoNFe)
    ok = LoadFromString(TextoDeBytesXML(bytes), AGerarNFe);
  if (ok)
    for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return ok;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFe) {
  // A stream read to its end may have failbit set, and seekg does nothing while it is. Clearing
  // first lets the stream be read from its start wherever the caller left it.
  AStream.clear();
  AStream.seekg(0);
  const AnsiString bytes{std::istreambuf_iterator<char>(AStream), std::istreambuf_iterator<char>()};
  // Goes straight to splitting, without the single-document reader that LoadFromFile tries first.
  return LoadFromString(TextoDeBytesXML(bytes), AGerarNFe);
}

TFalhaDocumento TNotasFiscais::LoadFromDocumento(const std::string& ABytes, bool AGerarNFe) {
  std::string detalhe;
  return CarregarDocumento(ABytes, AGerarNFe, false, detalhe);
}

TFalhaDocumento TNotasFiscais::LoadFromRecebido(const std::string& ABytes, std::string& ADetalhe) {
  return CarregarDocumento(ABytes, false, true, ADetalhe);
}

TFalhaDocumento TNotasFiscais::CarregarDocumento(const std::string& ABytes, bool AGerarNFe, bool AValidar,
                                                 std::string& ADetalhe) {
  const TDocumentoNFe documento = LerDocumentoNFe(ABytes);
  // Set before any return, so the caller gets the structure's findings even for a refused
  // document. They also remain when no schema file exists.
  ADetalhe = documento.Estrutura;
  if (documento.Falha != TFalhaDocumento::fdNenhuma) return documento.Falha;
  if (AValidar) {
    // The package of the installation decides; a version it lacks is checked by structure alone.
    const std::string schema = FDAZoNFe->Configuracoes().Arquivos().PathSchemas() +
                               (documento.Processada ? "procNFe_v" : "nfe_v") + documento.Versao + ".xsd";
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as a missing
    // schema. A processed document of version 4.00 looks for procNFe_v4.00.xsd.
    if (std::filesystem::is_regular_file(schema, ec)) {
      bool valido = false;
      try {
        valido = FDAZoNFe->SSL().Validar(documento.Texto, schema, ADetalhe);
      } catch (const std::exception& e) {
        // A validator that throws counts as a refusal, with the exception's text as the detail.
        ADetalhe = e.what();
      }
      if (!valido) return TFalhaDocumento::fdLeiaute;
      // An accepted document reports no detail, whatever the structure check or the validator
      // wrote there.
      ADetalhe.clear();
    }
  }
  // The count to return to if reading fails, so that a refused document leaves the list as it was.
  const int antes = Count();
  bool lida = false;
  try {
    NotaFiscal& nota = Add();
    lida = nota.LerXML(documento.Texto);
    if (lida && AGerarNFe) nota.GerarXML();
  } catch (const std::exception&) {
    // Exceptions from reading and from GerarXML end the same way: the note is removed below and
    // the caller sees only the result code.
    lida = false;
  }
  if (lida) return TFalhaDocumento::fdNenhuma;
  while (Count() > antes) Delete(Count() - 1);
  // The same answer as for a document that is no NFe, so LoadFromFile goes on to split such a
  // text.
  return TFalhaDocumento::fdNaoNFe;
}

bool TNotasFiscais::LoadFromString(const std::string& AXMLString, bool AGerarNFe) {
  std::string resto = SemDeclaracaoInicial(AXMLString);
  const int antes = Count();
  // Each pass removes at least one end tag from the text, so the loop ends. A text with an nfeProc
  // followed by a bare NFe gives two notes.
  while (resto.find("</NFe>") != std::string::npos) {
    // The piece is the element that opens the text, up to its own end tag.
    std::string fimTag = "</NFe>";
    const size_t abre = resto.find('<');
    for (const char* raiz : {"nfeProc", "procNFe"}) {
      const std::string inicio = std::string("<") + raiz;
      // The character after the name must be a space or ">", so that a longer name with the same
      // beginning is not taken for the wrapper.
      if (abre != std::string::npos && resto.compare(abre, inicio.size(), inicio) == 0 &&
          (resto.size() > abre + inicio.size()) &&
          (resto[abre + inicio.size()] == ' ' || resto[abre + inicio.size()] == '>'))
        fimTag = std::string("</") + raiz + ">";
    }
    size_t fim = resto.find(fimTag);
    // A wrapper that is never closed falls back to the NFe end tag, which the loop's condition
    // guarantees is there.
    if (fim == std::string::npos) {
      fimTag = "</NFe>";
      fim = resto.find(fimTag);
    }
    const std::string peca = resto.substr(0, fim + fimTag.size());
    resto = Aparado(resto.substr(fim + fimTag.size()));
    // The note stays whatever LerXML answers, and an exception leaves the notes added so far.
    // CarregarDocumento, by contrast, takes its note back.
    NotaFiscal& nota = Add();
    nota.LerXML(peca);
    if (AGerarNFe) nota.GerarXML();
  }
  // True means that a piece was cut and added, not that its reading succeeded.
  return Count() > antes;
}

bool TNotasFiscais::GravarXML(const std::string& APathNomeArquivo) {
  const std::filesystem::path caminho(APathNomeArquivo);
  // "/out/" gives an empty name and the folder "/out", but "/out" gives the name "out" in "/", so
  // the final slash matters.
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  if (!nome.empty() && Count() > 1) {
    FDAZoNFe->GerarException("Nome de arquivo informado para mais de uma NF-e");
    // Reached only when GerarException returns instead of throwing.
    return false;
  }
  // An empty name makes each note use its own key, and an empty folder the one from the settings.
  // Files written before a failure stay on disk.
  for (int i = 0; i < Count(); ++i)
    if (!Items(i).GravarXML(nome, pasta)) return false;
  return true;
}

}  // namespace nfe
