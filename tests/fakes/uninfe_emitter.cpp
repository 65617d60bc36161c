/*
 * Acts out the emitter purely through files, and only while Passo runs, so a test decides when
 * answers appear. A pass turns each file name into a request kind, by its suffix, and a prefix,
 * which names the answers and supplies the key. The request is recorded and deleted first; then
 * the private Responder looks up the script of its kind and writes the matching files. Scripts are
 * read at that moment, so they must be set before the pass. Authorised notes, events and voidings
 * embed the element cut from the request itself.
 */
#include "fakes/uninfe_emitter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fakes {

namespace {

namespace fs = std::filesystem;

// Stands on the root of each SEFAZ document written here; the protocol and event fragments carry
// no namespace of their own and inherit it.
constexpr const char* kNS = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Creates missing folders and replaces a file of the same name. The temporary stream closes at the
// end of the statement, so one file is finished before the next is begun.
void Gravar(const fs::path& arquivo, const std::string& bytes) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << bytes;
}

std::string Ler(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// The name must be longer than the suffix, so a file called just "-nfe.xml" does not match and no
// request has an empty prefix.
bool Termina(const std::string& nome, const std::string& sufixo) {
  return nome.size() > sufixo.size() && nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) == 0;
}

// The element from its start tag to its end tag, "" when absent.
std::string Elemento(const std::string& texto, const std::string& tag) {
  // The start tag is searched without its ">" so that attributes may follow the name.
  const size_t inicio = texto.find("<" + tag);
  const size_t fim = texto.find("</" + tag + ">", inicio);
  if (inicio == std::string::npos || fim == std::string::npos) return "";
  // The 3 counts "</" and ">". For "<NFe>x</NFe>" the end tag begins at 6, and 6 + 3 + 3 gives the
  // full 12 characters.
  return texto.substr(inicio, fim + tag.size() + 3 - inicio);
}

// Number, time and digest are constants, not derived from the note, so answers are the same from
// run to run.
std::string InfProt(const std::string& chave, int cStat, const std::string& xMotivo) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>UNINFE-FALSO</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2026-03-10T09:30:05-03:00</dhRecbto><nProt>135260000000077</nProt>"
         "<digVal>ZGlnZXN0ZmFsc28=</digVal><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo></infProt></protNFe>";
}

std::string RetEvento(const std::string& chave, int cStat, const std::string& xMotivo, const std::string& tipo) {
  return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>UNINFE-FALSO</verAplic>"
         "<cOrgao>35</cOrgao><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" +
         tipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2026-03-10T09:31:00-03:00</dhRegEvento><nProt>135260000000078</nProt></infEvento></retEvento>";
}

}  // namespace

// When a name was sent more than once, the first request is returned; the later ones are found
// through Pedidos.
std::string TUniNFeFalso::Pedido(const std::string& nome) const {
  for (const auto& [arquivo, bytes] : pedidos_)
    if (arquivo == nome) return bytes;
  return "";
}

// A kind without a script gets the default answer: Homologar, success code, "Autorizado" and the
// request's own key.
TRespostaUniNFe TUniNFeFalso::RespostaDe(TPedidoUniNFe tipo) const {
  auto it = respostas_.find(tipo);
  return it == respostas_.end() ? TRespostaUniNFe{} : it->second;
}

// Usable without any request, to lay down a note beforehand. The file name always takes chave,
// while chaveProtocolo changes only the key inside the protocol, which gives a document whose two
// keys disagree. Elemento drops the declaration and whatever wraps the NFe element.
void TUniNFeFalso::ArquivarNota(const std::string& chave, const std::string& xmlNota, int cStat,
                                const std::string& chaveProtocolo) const {
  Gravar(fs::path(pastas_.enviadas) / pastas_.subPasta / (chave + "-procNFe.xml"),
         std::string(kDecl) + "<nfeProc versao=\"4.00\" xmlns=\"" + kNS + "\">" + Elemento(xmlNota, "NFe") +
             InfProt(chaveProtocolo.empty() ? chave : chaveProtocolo, cStat, "Autorizado o uso da NF-e") +
             "</nfeProc>");
}

void TUniNFeFalso::Passo() {
  // No input folder yet means no requests, not an error.
  if (!fs::is_directory(pastas_.enviar)) return;
  // The names are collected first because the loop deletes files, and whether a running directory
  // iterator notices that is unspecified.
  std::vector<fs::path> arquivos;
  for (const auto& entrada : fs::directory_iterator(pastas_.enviar))
    if (entrada.is_regular_file()) arquivos.push_back(entrada.path());
  // Directory order is unspecified as well; sorting makes the order of Pedidos and of the answers
  // repeatable.
  std::sort(arquivos.begin(), arquivos.end());
  static const std::pair<const char*, TPedidoUniNFe> kTipos[] = {
      {"-env-canc.xml", TPedidoUniNFe::Cancelamento}, {"-env-cce.xml", TPedidoUniNFe::CartaCorrecao},
      {"-ped-inu.xml", TPedidoUniNFe::Inutilizacao},  {"-ped-sit.xml", TPedidoUniNFe::Situacao},
      {"-ped-sta.xml", TPedidoUniNFe::Status},        {"-nfe.xml", TPedidoUniNFe::Nota}};
  for (const fs::path& arquivo : arquivos) {
    const std::string nome = arquivo.filename().string();
    for (const auto& [sufixo, tipo] : kTipos) {
      // A file that fits none of the suffixes stays in the folder and is not recorded.
      if (!Termina(nome, sufixo)) continue;
      const std::string texto = Ler(arquivo);
      // Recorded before the answer is chosen, so requests that Calar leaves unanswered are listed
      // too.
      pedidos_.emplace_back(nome, texto);
      // Deleted before anything is written, so whoever sees an answer finds the request already
      // gone.
      fs::remove(arquivo);
      // The prefix is the name without its suffix: "7-ped-sta.xml" gives "7", and the answer
      // becomes "7-sta.xml".
      Responder(tipo, nome, nome.substr(0, nome.size() - std::string(sufixo).size()), texto);
      break;
    }
  }
}

void TUniNFeFalso::Responder(TPedidoUniNFe tipo, const std::string& nome, const std::string& prefixo,
                             const std::string& texto) {
  const TRespostaUniNFe resposta = RespostaDe(tipo);
  if (resposta.desfecho == TDesfechoUniNFe::Calar) return;
  const fs::path retorno(pastas_.retorno), recusadas(pastas_.recusadas);
  const fs::path mes = fs::path(pastas_.enviadas) / pastas_.subPasta;
  // An access key has 44 characters; in a correction letter's prefix more follows it. A shorter
  // prefix is taken whole.
  const std::string chave = resposta.chave.empty() ? prefixo.substr(0, 44) : resposta.chave;
  // A scripted cStat wins for every outcome. Recusar without one therefore carries the kind's
  // success code, so a refusal needs its code set.
  auto codigo = [&](int sucesso) { return resposta.cStat ? resposta.cStat : sucesso; };
  const bool erro = resposta.desfecho == TDesfechoUniNFe::Erro || resposta.desfecho == TDesfechoUniNFe::ErroSemTexto;
  // Puts the request, already deleted from the input folder, into the refused folder under its own
  // name; the text file follows only for Erro.
  auto recusarPedido = [&](const std::string& arquivoErro) {
    Gravar(recusadas / nome, texto);
    if (resposta.desfecho == TDesfechoUniNFe::Erro) Gravar(retorno / arquivoErro, resposta.xMotivo);
  };

  switch (tipo) {
    case TPedidoUniNFe::Nota:
      if (resposta.desfecho == TDesfechoUniNFe::Homologar) {
        // The file is named after the request's prefix, so a scripted key shows up only in the
        // protocol.
        ArquivarNota(prefixo, texto, codigo(100), resposta.chave);
      } else if (erro) {
        recusarPedido(prefixo + "-nfe.err");
      } else {
        Gravar(recusadas / nome, texto);
        // First link of the refusal chain: named after the note, it gives batch number 42, which
        // names the next file.
        Gravar(retorno / (prefixo + "-num-lot.xml"),
               std::string(kDecl) + "<DadosLoteNfe><NumeroLoteGerado>42</NumeroLoteGerado></DadosLoteNfe>");
        // Named after the batch, padded to 15 digits; its nRec is the name of the last file.
        Gravar(retorno / "000000000000042-rec.xml",
               std::string(kDecl) + "<retEnviNFe versao=\"4.00\" xmlns=\"" + kNS +
                   "\"><tpAmb>2</tpAmb><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
                   "<infRec><nRec>351000000000042</nRec><tMed>1</tMed></infRec></retEnviNFe>");
        // The outer 104 speaks of the batch as a whole; the verdict on the note is the cStat
        // inside protNFe.
        Gravar(retorno / "351000000000042-pro-rec.xml",
               std::string(kDecl) + "<retConsReciNFe versao=\"4.00\" xmlns=\"" + kNS +
                   "\"><tpAmb>2</tpAmb><nRec>351000000000042</nRec><cStat>104</cStat><xMotivo>Lote processado"
                   "</xMotivo>" +
                   InfProt(chave, codigo(100), resposta.xMotivo) + "</retConsReciNFe>");
      }
      return;
    case TPedidoUniNFe::Cancelamento:
    case TPedidoUniNFe::CartaCorrecao: {
      const bool canc = tipo == TPedidoUniNFe::Cancelamento;
      // Position 44 holds a separator and the two characters after it the sequence number. A
      // correction prefix shorter than 45 characters makes substr throw.
      const std::string nn = canc ? "" : prefixo.substr(45, 2);
      const std::string ret = canc ? prefixo + "-ret-env-canc" : prefixo + "-ret-env-cce";
      if (resposta.desfecho == TDesfechoUniNFe::Homologar) {
        // A cancellation is filed as "<key>_110111_01-procEventoNFe.xml", a correction with number
        // 02 as "<key>_02-procEventoNFe.xml".
        Gravar(mes / (chave + (canc ? "_110111_01" : "_" + nn) + "-procEventoNFe.xml"),
               std::string(kDecl) + "<procEventoNFe versao=\"1.00\" xmlns=\"" + kNS + "\">" +
                   Elemento(texto, "evento") +
                   RetEvento(chave, codigo(135), resposta.xMotivo, canc ? "110111" : "110110") + "</procEventoNFe>");
      } else if (erro) {
        recusarPedido(ret + ".err");
      } else {
        // As with notes, 128 says only that the batch was processed; the result of the event is
        // inside retEvento.
        Gravar(retorno / (ret + ".xml"),
               std::string(kDecl) + "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNS +
                   "\"><idLote>1</idLote><tpAmb>2</tpAmb><cStat>128</cStat><xMotivo>Lote de evento processado"
                   "</xMotivo>" +
                   RetEvento(chave, codigo(135), resposta.xMotivo, canc ? "110111" : "110110") + "</retEnvEvento>");
      }
      return;
    }
    case TPedidoUniNFe::Inutilizacao: {
      // The same result block serves the filed voiding and the plain answer; only the wrapping
      // differs.
      const std::string infInut = "<infInut><tpAmb>2</tpAmb><verAplic>UNINFE-FALSO</verAplic><cStat>" +
                                  std::to_string(codigo(102)) + "</cStat><xMotivo>" + resposta.xMotivo +
                                  "</xMotivo><cUF>35</cUF></infInut>";
      if (resposta.desfecho == TDesfechoUniNFe::Homologar)
        Gravar(fs::path(pastas_.enviadas) / pastas_.subPastaInut / (prefixo + "-procInutNFe.xml"),
               std::string(kDecl) + "<ProcInutNFe versao=\"4.00\" xmlns=\"" + kNS + "\">" + Elemento(texto, "inutNFe") +
                   "<retInutNFe versao=\"4.00\">" + infInut + "</retInutNFe></ProcInutNFe>");
      else if (erro)
        recusarPedido(prefixo + "-inu.err");
      else
        Gravar(retorno / (prefixo + "-inu.xml"),
               std::string(kDecl) + "<retInutNFe versao=\"4.00\" xmlns=\"" + kNS + "\">" + infInut + "</retInutNFe>");
      return;
    }
    case TPedidoUniNFe::Situacao:
      // Homologar and Recusar share one answer here and differ only in the scripted cStat and
      // xMotivo.
      if (erro)
        Gravar(retorno / (prefixo + "-sit.err"), resposta.xMotivo);
      else
        Gravar(retorno / (prefixo + "-sit.xml"),
               std::string(kDecl) + "<retConsSitNFe versao=\"4.00\" xmlns=\"" + kNS +
                   "\"><tpAmb>2</tpAmb><verAplic>UNINFE-FALSO</verAplic><cStat>" + std::to_string(codigo(100)) +
                   "</cStat><xMotivo>" + resposta.xMotivo + "</xMotivo><cUF>35</cUF><chNFe>" + chave + "</chNFe>" +
                   InfProt(chave, codigo(100), resposta.xMotivo) + "</retConsSitNFe>");
      return;
    case TPedidoUniNFe::Status:
      if (erro)
        Gravar(retorno / (prefixo + "-sta.err"), resposta.xMotivo);
      else
        Gravar(retorno / (prefixo + "-sta.xml"),
               std::string(kDecl) + "<retConsStatServ versao=\"4.00\" xmlns=\"" + kNS +
                   "\"><tpAmb>2</tpAmb><verAplic>UNINFE-FALSO</verAplic><cStat>" + std::to_string(codigo(107)) +
                   "</cStat><xMotivo>" + resposta.xMotivo + "</xMotivo><cUF>35</cUF></retConsStatServ>");
      return;
  }
}

}  // namespace fakes
