/*
 * Joins a fiscal note with the authority's protocol and writes both, under one nfeProc root, into
 * Gerador. GerarXML drives the work: it loads the note, takes the access key from it, then gets
 * the protocol from a receipt answer, a status answer or the object's own fields, depending on
 * which paths are set. The three Protocolo methods return protNFe text, and an empty result means
 * failure. The key must be known first, because the receipt search and the field-built protocol
 * both use it. Problems that can be named go to Gerador's alert list, while unreadable files
 * throw.
 */
#include "nfe/model/proc_nfe.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_externo.h"
#include "dfe/xml_reader.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
const std::string kArquivoNaoEncontrado = "Arquivo não encontrado";

// A blank path counts as missing. A folder counts as existing, so it passes here and then throws
// in CarregarTexto instead of raising an alert.
bool Existe(const std::string& caminho) { return !caminho.empty() && std::filesystem::exists(caminho); }

// A folder or another non-file under the name cannot be read: the file error, as for a locked file.
std::string CarregarTexto(const std::string& caminho) {
  if (!std::filesystem::is_regular_file(caminho)) throw EFileError(caminho, EISDIR);
  TLeitor leitor;
  leitor.CarregarArquivo(caminho);
  return leitor.Arquivo;
}

// Texts that came from the authority go into elements and attributes escaped.
std::string Escapar(const std::string& texto) { return ConverterEntidadesXML(TextoParaAnsi(texto), false, false); }

// The text is inserted as it stands, so callers must escape anything that could hold markup
// characters.
std::string Elemento(const std::string& tag, const std::string& texto) {
  return "<" + tag + ">" + texto + "</" + tag + ">";
}

}  // namespace

TProcNFe::TProcNFe() { Gerador.IgnorarTagNivel = "|?xml version|"; }

// AssignError must not return, because the copying below dereferences origem. Gerador is left out,
// so the target keeps its own alerts and output.
void TProcNFe::Assign(const TPersistent& Source) {
  const auto* origem = dynamic_cast<const TProcNFe*>(&Source);
  if (origem == nullptr) AssignError(Source);
  if (origem == this) return;
  PathNFe = origem->PathNFe;
  PathRetConsReciNFe = origem->PathRetConsReciNFe;
  PathRetConsSitNFe = origem->PathRetConsSitNFe;
  tpAmb = origem->tpAmb;
  verAplic = origem->verAplic;
  chNFe = origem->chNFe;
  dhRecbto = origem->dhRecbto;
  nProt = origem->nProt;
  digVal = origem->digVal;
  cStat = origem->cStat;
  xMotivo = origem->xMotivo;
  Versao = origem->Versao;
  cMsg = origem->cMsg;
  xMsg = origem->xMsg;
  XML_NFe = origem->XML_NFe;
  XML_prot = origem->XML_prot;
}

// Each protocol passed over leaves an alert, and a match clears the list: if the second of three
// fits, the first one's alert is dropped and the third is never read. Without a match the alerts
// stay and the empty result makes GerarXML fail.
std::string TProcNFe::ProtocoloDoRecibo(const std::string& chave) {
  // The protocols are the answer's own protNFe elements, each read from its infProt.
  const TXmlDocPtr recibo = InterpretarTextoXML(CarregarTexto(PathRetConsReciNFe));
  // The root points into the tree owned by recibo, so the document has to outlive every node read
  // from it.
  const TNoXML raiz(recibo ? xmlDocGetRootElement(recibo.get()) : nullptr);
  for (const TNoXML& protocolo : raiz.Filhos("protNFe")) {
    const TNoXML inf = protocolo.Filho("infProt");
    // Only the note's own protocol is joined with it, whatever nProt held before.
    const bool daNota = inf.Campo("chNFe") == chave;
    if (daNota) nProt = inf.Campo("nProt");
    if (daNota && !Trim(nProt).empty()) {
      Gerador.ListaDeAlertas.clear();
      return protocolo.Serializado();
    }
    Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
  }
  return "";
}

std::string TProcNFe::ProtocoloDaConsulta() {
  // The answer's own fields, its protocol's and its cancellation's, each from its place.
  const TXmlDocPtr consulta = InterpretarTextoXML(CarregarTexto(PathRetConsSitNFe));
  const TNoXML resposta(consulta ? xmlDocGetRootElement(consulta.get()) : nullptr);
  const std::string status = resposta.Campo("cStat");
  // For these cancellation statuses the date and protocol number come from retCancNFe/infCanc,
  // while digVal, cMsg and xMsg still come from protNFe. With any other status, such as 100, both
  // groups are the same infProt.
  const bool cancelamento = status == "101" || status == "151" || status == "155";
  const TNoXML infProt = resposta.Filho("protNFe").Filho("infProt");
  const TNoXML parte = cancelamento ? resposta.Filho("retCancNFe").Filho("infCanc") : infProt;
  nProt = parte.Campo("nProt");
  auto campo = [](const TNoXML& grupo, const std::string& tag) {
    return Elemento(tag, ConverterEntidadesXML(grupo.Campo(tag), false, true));
  };
  std::string protocolo = "<protNFe versao=\"" + Escapar(Versao) + "\"><infProt Id=\"ID" + Escapar(nProt) + "\">";
  protocolo += campo(resposta, "tpAmb") + campo(resposta, "verAplic") + campo(resposta, "chNFe");
  protocolo += campo(parte, "dhRecbto") + campo(parte, "nProt") + campo(infProt, "digVal");
  protocolo += campo(resposta, "cStat") + campo(resposta, "xMotivo") + campo(infProt, "cMsg") + campo(infProt, "xMsg");
  return protocolo + "</infProt></protNFe>";
}

std::string TProcNFe::ProtocoloDosCampos() const {
  std::string uf = verAplic.substr(0, 2);
  // A verAplic starting with SV gives no state, so the key's first two digits decide: a key
  // beginning with 35 looks up code 35.
  if (UpperCase(uf) == "SV") uf = CodigoUFParaUF(std::atoi(chNFe.substr(0, 2).c_str()));
  std::string recebimento = DataHoraISO(dhRecbto);
  // This is a text comparison: "4.00" gets the time zone suffix and "2.00" does not.
  if (Versao >= "3.10") recebimento += FusoHorarioUF(uf, dhRecbto);
  // The prefix is added just once: "ID123" stays as it is and "123" becomes "ID123".
  const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
  return "<protNFe versao=\"" + Escapar(Versao) + "\"><infProt Id=\"" + Escapar(id) + "\">" +
         Elemento("tpAmb", TipoAmbienteParaStr(tpAmb)) + Elemento("verAplic", Escapar(verAplic)) +
         Elemento("chNFe", Escapar(chNFe)) + Elemento("dhRecbto", recebimento) + Elemento("nProt", Escapar(nProt)) +
         Elemento("digVal", Escapar(digVal)) + Elemento("cStat", std::to_string(cStat)) +
         Elemento("xMotivo", Escapar(xMotivo)) + Elemento("cMsg", std::to_string(cMsg)) +
         Elemento("xMsg", Escapar(xMsg)) + "</infProt></protNFe>";
}

bool TProcNFe::GerarXML() {
  Gerador.ListaDeAlertas.clear();
  // Files are read only while both texts are empty. Results are kept in these fields, so a later
  // call reuses them even if the paths have changed; clear both to force a reload.
  if (XML_NFe.empty() && XML_prot.empty()) {
    std::string nota;
    if (Existe(PathNFe))
      nota = CarregarTexto(PathNFe);
    else
      Gerador.wAlerta("XR04", "NFE", "NFE", kArquivoNaoEncontrado);
    const size_t id = nota.find("Id=\"NFe");
    // The marker is 7 characters long, so the key runs from id + 7 up to the closing quote. This
    // replaces any chNFe set by the caller, with an empty one if the marker is absent.
    chNFe = id == std::string::npos ? "" : nota.substr(id + 7, nota.find('"', id + 7) - (id + 7));
    if (Trim(chNFe).empty()) Gerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", "Nenhum valor informado");

    std::string protocolo;
    const bool recibo = !PathRetConsReciNFe.empty();
    const bool consulta = !PathRetConsSitNFe.empty();
    if (!recibo && !consulta) {
      if (!chNFe.empty() || !nProt.empty())
        protocolo = ProtocoloDosCampos();
      else
        Gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", kArquivoNaoEncontrado);
    } else if (recibo && !consulta) {
      if (Existe(PathRetConsReciNFe))
        protocolo = ProtocoloDoRecibo(chNFe);
      else
        Gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kArquivoNaoEncontrado);
    } else if (consulta && !recibo) {
      if (Existe(PathRetConsSitNFe))
        protocolo = ProtocoloDaConsulta();
      else
        Gerador.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kArquivoNaoEncontrado);
    }
    XML_NFe = nota;
    XML_prot = protocolo;
  }

  // Cleared before the checks, so a false result leaves no output from an earlier call.
  Gerador.ArquivoFormatoXML.clear();
  const size_t inicio = XML_NFe.find("<NFe xmlns");
  const size_t fim = inicio == std::string::npos ? std::string::npos : XML_NFe.find("</NFe>", inicio);
  // With no nfeProc written, the result is false, so that nobody stores an empty note.
  if (!Gerador.ListaDeAlertas.empty() || XML_prot.empty() || fim == std::string::npos) return false;
  Gerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  Gerador.wGrupo("nfeProc versao=\"" + Escapar(Versao) + "\" xmlns=\"" + kNamespaceNFe + "\"");
  // The end tag has 6 characters: with inicio 38 and fim 5000, 4968 characters are copied. Any
  // declaration or wrapper around the note is left behind, and the note's own text is not rebuilt.
  Gerador.wTexto(XML_NFe.substr(inicio, fim + 6 - inicio));
  Gerador.wTexto(XML_prot);
  Gerador.wGrupo("/nfeProc");
  // Tested again because the writing calls can add alerts of their own.
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace nfe
