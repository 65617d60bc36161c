/*
 * Builds the request for distributed fiscal documents and reads the answer back into typed items.
 * TDistDFeInt writes one of three queries, by a specific NSU, by access key or from the last NSU
 * received. TRetDistDFeInt reads the answer's header fields, then turns the docZip elements from
 * Base64 and compressed text into XML, which LerDocumento sorts into summary, event summary, full
 * document or processed event. The document type given to the constructors' tags and to FtpDFe
 * adapts the same code to several kinds of document.
 */
#include "nfe/sefaz/dist_dfe.h"

#include "dfe/compression.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

constexpr size_t kDigitosNSU = 15;
const std::string kDeclaracaoDocumento = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Decodificado(const std::string& texto) { return ConverterEntidadesXML(texto, true, true); }

}  // namespace

std::string NSUDistribuicao(const std::string& ANSU) {
  // Kept as text: NSUs pass 2^31 in practice, and a wrong value restarts the download from zero.
  const std::string nsu = Trim(ANSU);
  // Blank, longer than 15 characters or holding anything but digits: the result is fifteen zeros,
  // not an error. Valid text is padded on the left, so " 123 " is trimmed to three digits and gets
  // twelve zeros, giving "000000000000123".
  if (nsu.empty() || nsu.size() > kDigitosNSU || ApenasDigitos(nsu) != nsu) return std::string(kDigitosNSU, '0');
  return std::string(kDigitosNSU - nsu.size(), '0') + nsu;
}

TDistDFeInt::TDistDFeInt(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg,
                         std::string AtagconsChDFe, std::string AtagchDFe, bool AGerarcUFAutor)
    : FVersao(std::move(AVersao)),
      FNameSpace(std::move(ANameSpace)),
      FtagGrupoMsg(std::move(AtagGrupoMsg)),
      FtagconsChDFe(std::move(AtagconsChDFe)),
      FtagchDFe(std::move(AtagchDFe)),
      FGerarcUFAutor(AGerarcUFAutor) {}

// Writes the query into Gerador and returns true only if no alert was raised. On false the XML is
// still there, so the caller has to test the result before sending. Earlier text and alerts are
// emptied first, which lets the object be used again.
bool TDistDFeInt::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  if (!FtagGrupoMsg.empty()) Gerador.wGrupo(FtagGrupoMsg);
  // FNameSpace is inserted as it stands between the element name and versao, so it must be a
  // complete xmlns attribute and not just the address.
  Gerador.wGrupo("distDFeInt " + FNameSpace + " versao=\"" + FVersao + "\"");
  Gerador.wCampo(tcStr, "A03", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  // Left out when the constructor's flag is off or no state was set; zero means not informed.
  if (FGerarcUFAutor && cUFAutor != 0)
    Gerador.wCampo(tcInt, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Sigla da UF");
  Gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF);
  // The queries exclude one another and the order sets the priority: a filled NSU hides Chave, and
  // ultNSU is used only when both are empty.
  if (!NSU.empty()) {
    Gerador.wGrupo("consNSU");
    Gerador.wCampo(tcStr, "A10", "NSU", 1, 15, 1, NSUDistribuicao(NSU), "NSU específico");
    Gerador.wGrupo("/consNSU");
  } else if (!Chave.empty()) {
    Gerador.wGrupo(FtagconsChDFe);
    Gerador.wCampo(tcStr, "A12", FtagchDFe, 44, 44, 1, Chave, "Chave do DFe");
    Gerador.wGrupo("/" + FtagconsChDFe);
    // The key has already been written; the alert does not remove it but makes GerarXML return
    // false.
    if (!ChaveAcessoValida(Chave)) Gerador.wAlerta("A12", FtagchDFe, "Chave do DFe", "Chave do DFe inválida");
  } else {
    Gerador.wGrupo("distNSU");
    // An empty ultNSU becomes fifteen zeros, which asks for the distribution from its start.
    Gerador.wCampo(tcStr, "A08", "ultNSU", 1, 15, 1, NSUDistribuicao(ultNSU), "Último NSU recebido pela Empresa");
    Gerador.wGrupo("/distNSU");
  }
  Gerador.wGrupo("/distDFeInt");
  if (!FtagGrupoMsg.empty()) Gerador.wGrupo("/" + FtagGrupoMsg);
  return Gerador.ListaDeAlertas.empty();
}

// The stamp goes down to the second, so calls within the same second give the same name.
std::string TDistDFeInt::ObterNomeArquivo() const { return DataHoraCompacta(Now()) + "-con-dist-dfe.xml"; }

TRetDistDFeInt::TRetDistDFeInt(std::string AtpDFe) : FtpDFe(std::move(AtpDFe)) {}

bool TRetDistDFeInt::LerXMLFromFile(const std::string& CaminhoArquivo) {
  Leitor.Arquivo = TextoDoArquivo(LerArquivo(CaminhoArquivo));
  return LerXml();
}

// Expects the answer in Leitor.Arquivo. Returns false only when there is no retDistDFeInt element;
// a failure while reading is thrown. The item is created before its content is decoded, so after
// an exception docZip still holds the items read so far, including the one that failed.
bool TRetDistDFeInt::LerXml() {
  XML = Leitor.Arquivo;
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retDistDFeInt").empty()) return false;
    bool ok = false;
    versao = Leitor.rAtributo("versao").AsString();
    tpAmb = StrParaTipoAmbiente(ok, Leitor.rCampo(tcStr, "tpAmb").AsString());
    verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
    cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
    xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
    dhResp = Leitor.rCampo(tcDatHor, "dhResp").AsDateTime();
    ultNSU = Leitor.rCampo(tcStr, "ultNSU").AsString();
    maxNSU = Leitor.rCampo(tcStr, "maxNSU").AsString();

    // Occurrences count from 1, and the first empty extraction ends the loop.
    for (int i = 1; !Leitor.rExtrai(2, "docZip", "", i).empty(); ++i) {
      TdocZipCollectionItem& item = *docZip.New();
      item.NSU = Leitor.rAtributo("NSU", "docZip").AsString();
      item.schema = StrParaSchemaDFe(Leitor.rAtributo("schema", "docZip").AsString());
      const std::string& grupo = Leitor.Grupo;
      // InfZip is the text between the end of the opening tag and the closing tag. An element
      // without a closing tag, such as a self-closed one, leaves it empty instead of giving substr
      // a bad range.
      const size_t inicio = grupo.find('>');
      const size_t fim = grupo.find("</docZip");
      item.InfZip = inicio != std::string::npos && fim != std::string::npos && fim > inicio
                        ? grupo.substr(inicio + 1, fim - inicio - 1)
                        : std::string();
      // Line breaks and blanks a gateway may add inside the Base64 text are not part of it.
      std::string base64;
      for (char c : item.InfZip)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') base64 += c;
      std::string compactado;
      // One undecodable element stops the whole reading; the NSU in the message tells which one it
      // was.
      if (!crypto::Base64Decode(base64, compactado))
        throw Exception("Conteúdo do docZip NSU " + item.NSU + " não está em Base64");
      LerDocumento(item, DescomprimirTexto(compactado));
    }
    return true;
  } catch (const std::exception& e) {
    // Rethrown as the platform's Exception with the same text, so callers have a single type to
    // catch; the original type is lost.
    throw Exception(e.what());
  }
}

// Recognises the document by its root element, not by the schema attribute. The four tests are
// independent, and when none matches the item keeps its NSU, schema and InfZip but gets no XML.
void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& item, const std::string& documento) {
  // A reader of its own keeps the caller's Leitor on the answer, where the docZip loop still has
  // to extract the next occurrence.
  TLeitor leitor;
  leitor.Arquivo = documento;
  bool ok = false;
  auto guardar = [&](const std::string& elemento) { item.XML = InserirDeclaracaoXML(elemento, kDeclaracaoDocumento); };
  // CNPJ is preferred and CPF is read only when it is empty, so one field serves companies and
  // individuals.
  auto cnpjcpf = [&](TLeitor& l) {
    const std::string cnpj = l.rCampo(tcStr, "CNPJ").AsString();
    return cnpj.empty() ? l.rCampo(tcStr, "CPF").AsString() : cnpj;
  };
  // Element names are derived from the document type: "CTe" gives chCTe here, resCTe and cSitCTe
  // in the summary, and cteProc for the full document.
  const std::string tagChave = "ch" + FtpDFe;

  if (!leitor.rExtrai(1, "res" + FtpDFe).empty()) {
    TresDFe& r = item.resDFe;
    r.chDFe = leitor.rCampo(tcStr, tagChave).AsString();
    r.CNPJCPF = cnpjcpf(leitor);
    r.xNome = Decodificado(leitor.rCampo(tcStr, "xNome").AsString());
    r.IE = leitor.rCampo(tcStr, "IE").AsString();
    r.dhEmi = leitor.rCampo(tcDatHor, "dhEmi").AsDateTime();
    r.tpNF = StrParaTipoNFe(ok, leitor.rCampo(tcStr, "tpNF").AsString());
    r.vNF = leitor.rCampo(tcDe2, "vNF").AsCurrency();
    r.digVal = leitor.rCampo(tcStr, "digVal").AsString();
    r.dhRecbto = leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
    r.nProt = leitor.rCampo(tcStr, "nProt").AsString();
    r.cSitDFe = StrParaSituacaoDFe(ok, leitor.rCampo(tcStr, "cSit" + FtpDFe).AsString());
    guardar(leitor.Grupo);
  }

  if (!leitor.rExtrai(1, "resEvento").empty()) {
    TresEvento& r = item.resEvento;
    r.cOrgao = leitor.rCampo(tcInt, "cOrgao").AsInteger();
    r.CNPJCPF = cnpjcpf(leitor);
    r.chDFe = leitor.rCampo(tcStr, tagChave).AsString();
    r.dhEvento = leitor.rCampo(tcDatHor, "dhEvento").AsDateTime();
    r.tpEvento = StrParaTpEventoDFe(ok, leitor.rCampo(tcStr, "tpEvento").AsString(), FtpDFe);
    r.nSeqEvento = static_cast<int8_t>(leitor.rCampo(tcInt, "nSeqEvento").AsInteger());
    r.xEvento = Decodificado(leitor.rCampo(tcStr, "xEvento").AsString());
    r.dhRecbto = leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
    r.nProt = leitor.rCampo(tcStr, "nProt").AsString();
    guardar(leitor.Grupo);
  }

  const std::string proc = LowerCase(FtpDFe) + "Proc";
  // The second name covers the OS variant, for example cteOSProc. It is tried only when the first
  // is not found, so the reader stays on the element that matched.
  if (!leitor.rExtrai(1, proc).empty() || !leitor.rExtrai(1, LowerCase(FtpDFe) + "OSProc").empty()) {
    // Copied now because the deeper extractions below move leitor.Grupo to subgroups; storing
    // Grupo at the end would save only the last of them.
    const std::string elemento = leitor.Grupo;
    TresDFe& r = item.resDFe;
    // The CTe group is spelt infCte, with a lower-case "te", so it cannot be built from the type
    // name as the others are.
    const std::string grupoInf = FtpDFe == "CTe" ? "infCte" : "inf" + FtpDFe;
    const size_t inf = elemento.find("<" + grupoInf);
    if (inf != std::string::npos) {
      // The search starts at the inf group so that an Id placed earlier is not taken.
      const size_t id = elemento.find("Id=", inf);
      // Skips the four characters of Id, equals sign and quote, plus the type prefix: with "NFe"
      // the 44-digit key starts 7 characters after the match. The bound keeps substr from throwing
      // on a cut-off element.
      if (id != std::string::npos && id + 4 + FtpDFe.size() <= elemento.size())
        r.chDFe = elemento.substr(id + 4 + FtpDFe.size(), 44);
    }
    if (!leitor.rExtrai(2, "emit").empty()) {
      r.CNPJCPF = cnpjcpf(leitor);
      r.xNome = Decodificado(leitor.rCampo(tcStr, "xNome").AsString());
      r.IE = leitor.rCampo(tcStr, "IE").AsString();
    }
    if (!leitor.rExtrai(2, "ide").empty()) {
      r.dhEmi = leitor.rCampo(tcDatHor, "dhEmi").AsDateTime();
      // A zero dhEmi means no date and time was read; dEmi, which has the date only, is used
      // instead.
      if (r.dhEmi == 0) r.dhEmi = leitor.rCampo(tcDat, "dEmi").AsDateTime();
      r.tpNF = StrParaTipoNFe(ok, leitor.rCampo(tcStr, "tpNF").AsString());
    }
    if (!leitor.rExtrai(2, "total").empty()) {
      r.vNF = leitor.rCampo(tcDe2, "vNF").AsCurrency();
      if (r.vNF == Currency() && !leitor.rExtrai(3, "vPrest").empty())
        r.vNF = leitor.rCampo(tcDe2, "vTPrest").AsCurrency();
    }
    if (!leitor.rExtrai(2, "infProt").empty()) {
      r.digVal = leitor.rCampo(tcStr, "digVal").AsString();
      r.dhRecbto = leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
      r.nProt = leitor.rCampo(tcStr, "nProt").AsString();
      // Translates the protocol's status into the same situation field the summary fills, 101
      // giving snCancelado for example. Other codes leave cSitDFe at its initial value or at what
      // a summary set.
      switch (leitor.rCampo(tcInt, "cStat").AsInteger()) {
        case 100: r.cSitDFe = snAutorizado; break;
        case 101: r.cSitDFe = snCancelado; break;
        case 110: r.cSitDFe = snDenegado; break;
        case 132: r.cSitDFe = snEncerrado; break;
        default: break;
      }
    }
    guardar(elemento);
  }

  if (!leitor.rExtrai(1, "procEvento" + FtpDFe).empty()) {
    // Kept for the same reason as in the full document: the groups read below replace
    // leitor.Grupo.
    const std::string elemento = leitor.Grupo;
    TprocEvento& p = item.procEvento;
    p.Id = leitor.rAtributo("Id").AsString();
    p.cOrgao = leitor.rCampo(tcInt, "cOrgao").AsInteger();
    p.tpAmb = StrParaTipoAmbiente(ok, leitor.rCampo(tcStr, "tpAmb").AsString());
    p.CNPJ = leitor.rCampo(tcStr, "CNPJ").AsString();
    p.chDFe = leitor.rCampo(tcStr, tagChave).AsString();
    p.dhEvento = leitor.rCampo(tcDatHor, "dhEvento").AsDateTime();
    p.tpEvento = StrParaTpEventoDFe(ok, leitor.rCampo(tcStr, "tpEvento").AsString(), FtpDFe);
    p.nSeqEvento = leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
    p.verEvento = leitor.rCampo(tcStr, "verEvento").AsString();

    if (!leitor.rExtrai(2, "detEvento").empty()) {
      TprocEvento_DetEvento& d = p.detEvento;
      // One structure serves several kinds of event, so an event fills just the fields it carries.
      // The direct fields are read before the level 3 groups because those extractions narrow the
      // reader to a subgroup.
      d.versao = leitor.rAtributo("versao", "detEvento").AsString();
      d.nProt = leitor.rCampo(tcStr, "nProt").AsString();
      d.xJust = Decodificado(leitor.rCampo(tcStr, "xJust").AsString());
      d.xCorrecao = Decodificado(leitor.rCampo(tcStr, "xCorrecao").AsString());
      d.descEvento = Decodificado(leitor.rCampo(tcStr, "descEvento").AsString());
      d.tpAutor = leitor.rCampo(tcInt, "tpAutor").AsInteger();
      d.verAplic = leitor.rCampo(tcStr, "verAplic").AsString();
      if (!leitor.rExtrai(3, "CTe").empty()) {
        d.CTe.chCTe = leitor.rCampo(tcStr, "chCTe").AsString();
        d.CTe.modal = StrParaModalCTe(ok, leitor.rCampo(tcStr, "modal").AsString());
        d.CTe.dhEmi = leitor.rCampo(tcDatHor, "dhEmi").AsDateTime();
        // The protocol of the CTe named in the event, separate from d.nProt, which was read from
        // detEvento itself.
        d.CTe.nProt = leitor.rCampo(tcStr, "nProt").AsString();
        d.CTe.dhRecbto = leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
      }
      if (!leitor.rExtrai(3, "emit").empty()) {
        d.emit.CNPJ = leitor.rCampo(tcStr, "CNPJ").AsString();
        d.emit.IE = leitor.rCampo(tcStr, "IE").AsString();
        d.emit.xNome = Decodificado(leitor.rCampo(tcStr, "xNome").AsString());
      }
      // Repeats like the docZip loop: occurrences from 1 within detEvento until one is empty, with
      // a new item for each.
      for (int i = 1; !leitor.rExtrai(3, "itensAverbados", "", i).empty(); ++i) {
        TitensAverbadosCollectionItem& a = *d.itensAverbados.New();
        a.dhEmbarque = leitor.rCampo(tcDatHor, "dhEmbarque").AsDateTime();
        a.dhAverbacao = leitor.rCampo(tcDatHor, "dhAverbacao").AsDateTime();
        a.nDue = leitor.rCampo(tcStr, "nDue").AsString();
        a.nItem = leitor.rCampo(tcInt, "nItem").AsInteger();
        a.nItemDue = leitor.rCampo(tcInt, "nItemDue").AsInteger();
        a.qItem = leitor.rCampo(tcInt, "qItem").AsInteger();
        a.motAlteracao = leitor.rCampo(tcInt, "motAlteracao").AsInteger();
      }
    }

    // The answer's group may come with or without the type suffix, as retEvento or, for example,
    // retEventoNFe. Extracting at level 2 again leaves detEvento, so the fields below come from
    // the registration answer and not from the request.
    if (!leitor.rExtrai(2, "retEvento").empty() || !leitor.rExtrai(2, "retEvento" + FtpDFe).empty()) {
      TprocEvento_RetInfEvento& r = p.RetinfEvento;
      r.Id = leitor.rAtributo("Id").AsString();
      r.tpAmb = StrParaTipoAmbiente(ok, leitor.rCampo(tcStr, "tpAmb").AsString());
      r.verAplic = leitor.rCampo(tcStr, "verAplic").AsString();
      r.cOrgao = leitor.rCampo(tcInt, "cOrgao").AsInteger();
      r.cStat = leitor.rCampo(tcInt, "cStat").AsInteger();
      r.xMotivo = Decodificado(leitor.rCampo(tcStr, "xMotivo").AsString());
      r.chDFe = leitor.rCampo(tcStr, tagChave).AsString();
      r.tpEvento = StrParaTpEventoDFe(ok, leitor.rCampo(tcStr, "tpEvento").AsString(), FtpDFe);
      r.xEvento = Decodificado(leitor.rCampo(tcStr, "xEvento").AsString());
      r.nSeqEvento = leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
      r.CNPJDest = leitor.rCampo(tcStr, "CNPJDest").AsString();
      r.dhRegEvento = leitor.rCampo(tcDatHor, "dhRegEvento").AsDateTime();
      r.nProt = leitor.rCampo(tcStr, "nProt").AsString();
    }
    // Saves the whole processed event, request and answer together, from the copy taken at the
    // start.
    guardar(elemento);
  }
}

}  // namespace nfe
