/*
 * Turns the XML text of SEFAZ answers into plain fields. Each reader makes the text in its Leitor
 * the current group, reads the outer fields, then narrows the group with rExtrai, and the small
 * helpers read tags from whatever group is current at that moment. The order of reads therefore
 * decides which occurrence of a repeated tag such as cStat or dhRecbto is taken. An exception ends
 * a reading with false, and the fields assigned before it keep their new values.
 */
#include "nfe/sefaz/nfe_retornos.h"

#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// The ok flag is dropped, so a missing or unknown tpAmb raises nothing and yields whatever the
// conversion returns for it.
TfscTipoAmbiente Ambiente(TLeitor& leitor) {
  bool ok = false;
  return StrParaTipoAmbiente(ok, leitor.rCampo(tcStr, "tpAmb").AsString());
}

std::string Texto(TLeitor& leitor, const std::string& tag) { return leitor.rCampo(tcStr, tag).AsString(); }
int Inteiro(TLeitor& leitor, const std::string& tag) { return leitor.rCampo(tcInt, tag).AsInteger(); }
TDateTime DataHora(TLeitor& leitor, const std::string& tag) { return leitor.rCampo(tcDatHor, tag).AsDateTime(); }

// Restores leading zeros: "123" with width 11 becomes "00000000123". Blank text stays blank, so an
// absent document number is not turned into a row of zeros, and longer text is never cut.
std::string ComZeros(const std::string& texto, int largura) {
  const std::string valor = Trim(texto);
  return !valor.empty() && static_cast<int>(valor.size()) < largura ? ZerosEsquerda(valor, largura) : valor;
}

bool CodigoComProtocolo(int cStat) {
  switch (cStat) {
    case 100: case 101: case 104: case 110: case 150: case 151: case 155: case 301: case 302: case 303: return true;
    default: return false;
  }
}

}  // namespace

bool TretEnvNFe::LerXml() {
  try {
    // An earlier reading leaves Grupo narrowed to some inner element, so every reading starts
    // again from the whole text.
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retEnviNFe").empty()) return false;
    versao = Leitor.rAtributo("versao", "retEnviNFe").AsString();
    LerCabecalho(Leitor);
    infRec.nRec = Texto(Leitor, "nRec");
    infRec.dhRecbto = DataHora(Leitor, "dhRecbto");
    infRec.tMed = Inteiro(Leitor, "tMed");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TRetConsReciDFe::TRetConsReciDFe(std::string AtagGrupoMsg) : FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

bool TRetConsReciDFe::LerXML() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    const std::string grupo = "retConsReci" + FtagGrupoMsg;
    if (Leitor.rExtrai(1, grupo).empty()) return false;
    versao = Leitor.rAtributo("versao", grupo).AsString();
    LerCabecalho(Leitor);
    nRec = Texto(Leitor, "nRec");
    cMsg = Inteiro(Leitor, "cMsg");
    xMsg = Texto(Leitor, "xMsg");
    // This is the batch's own code, read before any narrowing; each protocol's code goes to
    // item.cStat and does not affect the loop.
    if (cStat == 104) {
      // Occurrences count from 1 and the first empty result ends the loop: with two protocols, i =
      // 3 finds nothing.
      for (int i = 1; !Leitor.rExtrai(2, "prot" + FtagGrupoMsg, "", i).empty(); ++i) {
        TProtDFeCollectionItem& item = *ProtDFe.New();
        // Taken before the next rExtrai narrows the group to infProt. A protocol without infProt
        // stays in the collection with this text alone.
        item.XMLprotDFe = Leitor.Grupo;
        if (Leitor.rExtrai(3, "infProt").empty()) continue;
        item.Id = Leitor.rAtributo("Id", "infProt").AsString();
        item.tpAmb = Ambiente(Leitor);
        item.verAplic = Texto(Leitor, "verAplic");
        item.chDFe = Texto(Leitor, "ch" + FtagGrupoMsg);
        item.dhRecbto = DataHora(Leitor, "dhRecbto");
        item.nProt = Texto(Leitor, "nProt");
        item.digVal = Texto(Leitor, "digVal");
        item.cStat = Inteiro(Leitor, "cStat");
        item.xMotivo = Texto(Leitor, "xMotivo");
        item.cMSg = Inteiro(Leitor, "cMsg");
        item.xMsg = Texto(Leitor, "xMsg");
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRetConsSitNFe::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retConsSitNFe").empty()) return false;
    versao = Leitor.rAtributo("versao", "retConsSitNFe").AsString();
    LerCabecalho(Leitor);
    nRec = Texto(Leitor, "nRec");
    dhRecbto = DataHora(Leitor, "dhRecbto");
    chNfe = Texto(Leitor, "chNFe");

    // The code is tested first, so for other codes the group is not narrowed and the protocol is
    // not touched.
    if (CodigoComProtocolo(cStat) && !Leitor.rExtrai(2, "protNFe").empty()) {
      XMLprotNFe = Leitor.Grupo;
      if (!Leitor.rExtrai(3, "infProt").empty()) {
        protNFe.tpAmb = Ambiente(Leitor);
        protNFe.verAplic = Texto(Leitor, "verAplic");
        protNFe.chNFe = Texto(Leitor, "chNFe");
        protNFe.dhRecbto = DataHora(Leitor, "dhRecbto");
        protNFe.nProt = Texto(Leitor, "nProt");
        protNFe.digVal = Texto(Leitor, "digVal");
        protNFe.cStat = Inteiro(Leitor, "cStat");
        protNFe.xMotivo = Texto(Leitor, "xMotivo");
        protNFe.cMsg = Inteiro(Leitor, "cMsg");
        protNFe.xMsg = Texto(Leitor, "xMsg");
      }
    }

    // Zero tells callers that this answer brought no cancellation. Check it before using the other
    // retCancNFe fields, which are not reset here.
    retCancNFe.cStat = 0;
    // These three codes are also in CodigoComProtocolo, so one answer can fill both the protocol
    // and the cancellation.
    if ((cStat == 101 || cStat == 151 || cStat == 155) && !Leitor.rExtrai(2, "infCanc").empty()) {
      retCancNFe.LerCabecalho(Leitor);
      retCancNFe.chNFE = Texto(Leitor, "chNFe");
      retCancNFe.dhRecbto = DataHora(Leitor, "dhRecbto");
      retCancNFe.nProt = Texto(Leitor, "nProt");
    }

    procEventoNFe.Clear();
    for (int i = 1; !Leitor.rExtrai(2, "procEventoNFe", "", i).empty(); ++i) {
      TRetEventoNFe& evento = procEventoNFe.New()->RetEventoNFe;
      // The event is parsed by its own Leitor, which leaves this one's groups alone for the next
      // occurrence. The result of LerXml is not examined, so an event that cannot be read still
      // has an entry with its XML.
      evento.Leitor.Arquivo = Leitor.Grupo;
      evento.XML = Leitor.Grupo;
      evento.LerXml();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRetConsCad::LerXML() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    // Read while the whole text is still the group, because narrowing to infCons would leave the
    // enclosing element's attributes out of reach.
    versao = Leitor.rAtributo("versao").AsString();
    if (Leitor.rExtrai(1, "infCons").empty()) return false;
    CNPJ = ComZeros(Texto(Leitor, "CNPJ"), 14);
    CPF = ComZeros(Texto(Leitor, "CPF"), 11);
    verAplic = Texto(Leitor, "verAplic");
    cStat = Inteiro(Leitor, "cStat");
    xMotivo = Texto(Leitor, "xMotivo");
    UF = Texto(Leitor, "UF");
    IE = Texto(Leitor, "IE");
    dhCons = DataHora(Leitor, "dhCons");
    cUF = Inteiro(Leitor, "cUF");

    int lidos = 0;
    for (int i = 1; !Leitor.rExtrai(2, "infCad", "", i).empty(); ++i) {
      ++lidos;
      TInfCadCollectionItem& item = *InfCad.New();
      // Each registration overwrites the query's own numbers, with blank too when its tag is
      // absent.
      CNPJ = ComZeros(Texto(Leitor, "CNPJ"), 14);
      CPF = ComZeros(Texto(Leitor, "CPF"), 11);
      item.CNPJ = CNPJ;
      item.CPF = CPF;
      item.IE = Texto(Leitor, "IE");
      item.UF = Texto(Leitor, "UF");
      item.cSit = Inteiro(Leitor, "cSit");
      item.indCredNFe = Inteiro(Leitor, "indCredNFe");
      item.indCredCTe = Inteiro(Leitor, "indCredCTe");
      item.xNome = Texto(Leitor, "xNome");
      item.xFant = Texto(Leitor, "xFant");
      item.xRegApur = Texto(Leitor, "xRegApur");
      item.CNAE = Inteiro(Leitor, "CNAE");
      item.dIniAtiv = Leitor.rCampo(tcDat, "dIniAtiv").AsDateTime();
      item.dUltSit = Leitor.rCampo(tcDat, "dUltSit").AsDateTime();
      item.dBaixa = Leitor.rCampo(tcDat, "dBaixa").AsDateTime();
      item.IEUnica = Texto(Leitor, "IEUnica");
      item.IEAtual = Texto(Leitor, "IEAtual");
      item.xLgr = Texto(Leitor, "xLgr");
      item.nro = Texto(Leitor, "nro");
      item.xCpl = Texto(Leitor, "xCpl");
      item.xBairro = Texto(Leitor, "xBairro");
      item.cMun = Inteiro(Leitor, "cMun");
      item.xMun = Texto(Leitor, "xMun");
      item.CEP = Inteiro(Leitor, "CEP");
    }
    // Callers can rely on having an item. lidos counts this reading alone, since InfCad may still
    // hold items from an earlier one.
    if (lidos == 0) InfCad.New();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace nfe
