// The INI form of a CF-e: flat key/value sections, each value under a long name or its element name.
#include <cstdio>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "sat/cfe.h"

namespace cfe {

namespace {

// Raw units are ten-thousandths: 700 is 0.07, the last version whose observations go into InfAdic.
const Currency kVersao007 = Currency::FromRaw(700);

// Three digits is a minimum width, not a limit: 7 gives "007" and 1000 gives "1000". The buffer
// has room for any int.
std::string Seq(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03d", n);
  return buffer;
}

// Looks values up under two possible keys. The first key wins by existing, not by having content,
// so one that is present but empty still hides the second. Only a reference to the INI is held, so
// the INI must outlive the reader.
class TLeituraIni {
 public:
  explicit TLeituraIni(const TMemIniFile& ini) : fIni(ini) {}

  bool Existe(const std::string& secao, const std::string& chave) const { return fIni.ValueExists(secao, chave); }

  // Key a, else key b, else the default.
  std::string Texto(const std::string& secao, const std::string& a, const std::string& b,
                    const std::string& padrao) const {
    if (fIni.ValueExists(secao, a)) return fIni.ReadString(secao, a, padrao);
    if (!b.empty() && fIni.ValueExists(secao, b)) return fIni.ReadString(secao, b, padrao);
    return padrao;
  }
  // With three arguments the last is the default, not a second key. To give a second key, all four
  // must be passed, as in Texto(sec, "cEAN", "EAN", ""). Valor differs: its third argument is the
  // second key.
  std::string Texto(const std::string& secao, const std::string& a, const std::string& padrao = "") const {
    return Texto(secao, a, "", padrao);
  }

  int Inteiro(const std::string& secao, const std::string& a, const std::string& b, int padrao) const {
    if (fIni.ValueExists(secao, a)) return fIni.ReadInteger(secao, a, padrao);
    if (!b.empty() && fIni.ValueExists(secao, b)) return fIni.ReadInteger(secao, b, padrao);
    return padrao;
  }
  int Inteiro(const std::string& secao, const std::string& a, int padrao) const {
    return Inteiro(secao, a, "", padrao);
  }

  // An absent key becomes an empty text, which does not convert, so absent and malformed values
  // both end in the default.
  double Real(const std::string& secao, const std::string& a, const std::string& b, double padrao) const {
    const std::string texto = Texto(secao, a, b, "");
    return TextoParaFloatPadrao(texto, padrao);
  }

  // A decimal with a comma or a point, 0 (or the default) when it does not convert; four decimals.
  Currency Valor(const std::string& secao, const std::string& a, const std::string& b = "",
                 Currency padrao = Currency()) const {
    return Currency::FromDouble(Real(secao, a, b, padrao.ToDouble()));
  }

 private:
  const TMemIniFile& fIni;
};

// Maps a code to its enum value, with primeiro as the result for a code the converter rejects. A
// missing key is a separate case: the caller's default text is converted instead, so the two can
// give different values.
template <class T, class Conversor>
T PorCodigo(const std::string& codigo, Conversor conversor, T primeiro) {
  bool ok = false;
  const T valor = conversor(ok, codigo);
  return ok ? valor : primeiro;
}

// "hh:nn:ss" (or "hh:nn"); the default when it is no time.
TDateTime LerHora(const std::string& texto, TDateTime padrao) {
  int h = 0, m = 0, s = 0;
  char resto = 0;
  const std::string t = Trim(texto);
  // The extra %c catches anything after the seconds: "10:20:30x" yields four items and is refused.
  // "14:30" yields two and becomes 14:30:00. An empty text yields none, so the default is
  // returned.
  const int lidos = std::sscanf(t.c_str(), "%d:%d:%d%c", &h, &m, &s, &resto);
  TDateTime hora = 0;
  if ((lidos == 2 || lidos == 3) && TryEncodeTime(h, m, lidos == 3 ? s : 0, 0, hora)) return hora;
  return padrao;
}

// Reads Produto001, Produto002 and so on, with the taxes of item n in sections carrying the same
// number. A gap ends the series, so with Produto001 and Produto003 only the first is read. The
// file itself is passed along for the one test that needs a whole section, that of ISSQN.
void LerItens(const TLeituraIni& ini, const TMemIniFile& arquivo, TCFe& cfe) {
  for (int n = 1;; ++n) {
    const std::string sec = "Produto" + Seq(n);
    // An empty code still makes an item: only a missing one ends the series.
    if (ini.Texto(sec, "Codigo", "cProd", "FIM") == "FIM") break;
    TDetCollectionItem* item = cfe.Det.New();
    item->nItem = n;
    item->infAdProd = ini.Texto(sec, "infAdProd");
    TProd& prod = item->Prod;
    prod.cProd = ini.Texto(sec, "cProd", "Codigo", "");
    prod.cEAN = ini.Texto(sec, "cEAN", "EAN", "");
    prod.xProd = ini.Texto(sec, "xProd", "Descricao", "");
    prod.NCM = ini.Texto(sec, "NCM");
    prod.CEST = ini.Texto(sec, "CEST");
    prod.CFOP = ini.Texto(sec, "CFOP");
    prod.uCom = ini.Texto(sec, "uCom", "Unidade", "");
    prod.EhCombustivel = ini.Inteiro(sec, "Combustivel", 0) == 1;
    prod.qCom = ini.Valor(sec, "qCom", "Quantidade");
    // Kept as a double, since Valor would cut a unit price such as 1.23456 down to four decimals.
    prod.vUnCom = ini.Real(sec, "vUnCom", "ValorUnitario", 0);
    prod.vProd = ini.Valor(sec, "vProd", "ValorTotal");
    prod.indRegra = PorCodigo(ini.Texto(sec, "indRegra", "A"), StrParaIndRegra, irArredondamento);
    prod.vDesc = ini.Valor(sec, "vDesc", "ValorDesconto");
    prod.vOutro = ini.Valor(sec, "vOutro");
    prod.vItem = ini.Valor(sec, "vItem");
    prod.vRatDesc = ini.Valor(sec, "vRatDesc");
    prod.vRatAcr = ini.Valor(sec, "vRatAcr");
    item->Imposto.vItem12741 = ini.Valor(sec, "vItem12741", "vTotTrib");

    for (int o = 1;; ++o) {
      // Both numbers go into the name: the second observation of item 1 is OBSFISCODET001002.
      // Unlike the items, this series also ends at an empty xCampoDet.
      const std::string secObs = "OBSFISCODET" + Seq(n) + Seq(o);
      const std::string campo = ini.Texto(secObs, "xCampoDet");
      if (campo.empty()) break;
      TobsFiscoDetCollectionItem* obs = prod.obsFiscoDet.New();
      obs->xCampoDet = campo;
      obs->xTextoDet = ini.Texto(secObs, "xTextoDet");
    }

    TImposto& imposto = item->Imposto;
    const std::string secICMS = "ICMS" + Seq(n);
    // Either key is enough to read the group; with neither, the defaults of TICMS stay. When only
    // CSOSN is given, CST is read as "00", while a CST that is present but unknown becomes
    // cstVazio.
    if (ini.Existe(secICMS, "CST") || ini.Existe(secICMS, "CSOSN")) {
      TICMS& icms = imposto.ICMS;
      icms.orig = PorCodigo(ini.Texto(secICMS, "orig", "Origem", "0"), StrParaOrigemMercadoria, oeNacional);
      icms.CST = PorCodigo(ini.Texto(secICMS, "CST", "00"), StrParaCSTIcms, cstVazio);
      icms.CSOSN = PorCodigo(ini.Texto(secICMS, "CSOSN", ""), StrParaCSOSNIcms, csosnVazio);
      icms.pICMS = ini.Valor(secICMS, "pICMS", "Aliquota");
      icms.vICMS = ini.Valor(secICMS, "vICMS", "Valor");
    }
    const std::string secPIS = "PIS" + Seq(n);
    // CST decides whether the group is read: amounts in a PIS section without that key are
    // ignored. COFINS follows the same rule.
    if (ini.Existe(secPIS, "CST")) {
      TPIS& pis = imposto.PIS;
      pis.CST = PorCodigo(ini.Texto(secPIS, "CST", "01"), StrParaCstPis, pis01);
      pis.vBC = ini.Valor(secPIS, "vBC", "ValorBase");
      pis.pPIS = ini.Valor(secPIS, "pPIS", "Aliquota");
      pis.qBCProd = ini.Valor(secPIS, "qBCProd", "Quantidade");
      pis.vAliqProd = ini.Valor(secPIS, "vAliqProd", "ValorAliquota");
      pis.vPIS = ini.Valor(secPIS, "vPIS", "Valor");
    }
    // The ST groups have no CST to announce them, so a base or a quantity does, under its long or
    // its short name. A section with only a rate or a final value is skipped.
    auto temBase = [&](const std::string& s) {
      return ini.Existe(s, "ValorBase") || ini.Existe(s, "Quantidade") || ini.Existe(s, "vBC") ||
             ini.Existe(s, "qBCProd");
    };
    const std::string secPISST = "PISST" + Seq(n);
    if (temBase(secPISST)) {
      TPISST& st = imposto.PISST;
      st.vBc = ini.Valor(secPISST, "vBC", "ValorBase");
      st.pPis = ini.Valor(secPISST, "pPis", "AliquotaPerc");
      st.qBCProd = ini.Valor(secPISST, "qBCProd", "Quantidade");
      st.vAliqProd = ini.Valor(secPISST, "vAliqProd", "AliquotaValor");
      st.vPIS = ini.Valor(secPISST, "vPIS", "ValorPISST");
    }
    const std::string secCOFINS = "COFINS" + Seq(n);
    if (ini.Existe(secCOFINS, "CST")) {
      TCOFINS& cofins = imposto.COFINS;
      cofins.CST = PorCodigo(ini.Texto(secCOFINS, "CST", "01"), StrParaCstCofins, cof01);
      cofins.vBC = ini.Valor(secCOFINS, "vBC", "ValorBase");
      cofins.pCOFINS = ini.Valor(secCOFINS, "pCOFINS", "Aliquota");
      cofins.qBCProd = ini.Valor(secCOFINS, "qBCProd", "Quantidade");
      cofins.vAliqProd = ini.Valor(secCOFINS, "vAliqProd", "ValorAliquota");
      cofins.vCOFINS = ini.Valor(secCOFINS, "vCOFINS", "Valor");
    }
    const std::string secCOFINSST = "COFINSST" + Seq(n);
    if (temBase(secCOFINSST)) {
      TCOFINSST& st = imposto.COFINSST;
      st.vBC = ini.Valor(secCOFINSST, "vBC", "ValorBase");
      st.pCOFINS = ini.Valor(secCOFINSST, "pCOFINS", "AliquotaPerc");
      st.qBCProd = ini.Valor(secCOFINSST, "qBCProd", "Quantidade");
      st.vAliqProd = ini.Valor(secCOFINSST, "vAliqProd", "AliquotaValor");
      st.vCOFINS = ini.Valor(secCOFINSST, "vCOFINS", "ValorCOFINSST");
    }
    const std::string secISSQN = "ISSQN" + Seq(n);
    // No single key marks this group, so the section's presence decides. Once it is present, a
    // missing or unknown indIncFisc gives iiSim; without the section the field keeps its initial
    // iiNao.
    if (arquivo.SectionExists(secISSQN)) {
      TISSQN& iss = imposto.ISSQN;
      iss.vDeducISSQN = ini.Valor(secISSQN, "vDeducISSQN");
      iss.vBC = ini.Valor(secISSQN, "vBC", "ValorBase");
      iss.vAliq = ini.Valor(secISSQN, "vAliq", "Aliquota");
      iss.vISSQN = ini.Valor(secISSQN, "vISSQN", "ValorISSQN");
      iss.cMunFG = ini.Inteiro(secISSQN, "cMunFG", "MunicipioFatoGerador", 0);
      iss.cListServ = ini.Texto(secISSQN, "cListServ", "CodigoServico", "");
      iss.cServTribMun = ini.Texto(secISSQN, "cServTribMun");
      iss.cNatOp = ini.Inteiro(secISSQN, "cNatOp", 0);
      iss.indIncFisc = ini.Existe(secISSQN, "indIncFisc")
                           ? PorCodigo(ini.Texto(secISSQN, "indIncFisc"), StrParaIndIncentivo, iiSim)
                           : iiSim;
    }
  }
}

// Current values serve as defaults, so an INI that omits the point of sale's configuration leaves
// it in place. The state code is the exception, being derived again from the state abbreviation.
void LerIdentificacao(const TLeituraIni& ini, TCFe& cfe) {
  Tide& ide = cfe.ide;
  const std::string uf = ini.Texto("Emitente", "UF", CodigoUFValido(ide.cUF) ? CUFParaUF(ide.cUF) : "");
  // Used only when the cUF key is absent: UF=SP in Emitente gives 35. An abbreviation that is not
  // valid gives 0, even if ide.cUF held a good code before.
  const int cUFPadrao = UFValida(uf) ? UFParaCodigoUF(uf) : 0;
  const std::string sec = "Identificacao";
  ide.cUF = ini.Inteiro(sec, "cUF", cUFPadrao);
  ide.cNF = ini.Inteiro(sec, "cNF", "Codigo", ide.cNF);
  ide.modelo = ini.Inteiro(sec, "mod", "Modelo", ide.modelo);
  ide.nserieSAT = ini.Inteiro(sec, "nserieSAT", ide.nserieSAT);
  ide.nCFe = ini.Inteiro(sec, "nCFe", "nNF", ide.nCFe);
  std::string data = ini.Texto(sec, "dhEmi", "dEmi", "");
  if (data.empty()) data = ini.Texto(sec, "Emissao");
  // The default of -1 marks a text that is no date, because the tests below accept zero and above.
  // In that case the date already in ide stays.
  const TDateTime lida = TextoParaDataHoraPadrao(data, "dd/mm/yyyy", -1);
  if (lida >= 0) ide.SetdEmi(lida);
  // dhEmi carries date and time together, so its time is used and hEmi is not consulted. Without
  // dhEmi the time comes from hEmi, and a missing or malformed one keeps the current time. SetdEmi
  // and SethEmi each preserve the other's part, so their order does not matter.
  if (ini.Existe(sec, "dhEmi")) {
    if (lida >= 0) ide.SethEmi(lida);
  } else {
    ide.SethEmi(LerHora(ini.Texto(sec, "hEmi"), ide.hEmi()));
  }
  ide.cDV = ini.Inteiro(sec, "cDV", ide.cDV);
  // A missing key sends the current value through its own code and back, leaving it unchanged. A
  // code that is present but not recognised gives taProducao, not the current value.
  ide.tpAmb = PorCodigo(ini.Texto(sec, "tpAmb", TipoAmbienteParaStr(ide.tpAmb)), StrParaTipoAmbiente, taProducao);
  ide.CNPJ = ini.Texto(sec, "CNPJ", ide.CNPJ);
  ide.signAC = ini.Texto(sec, "signAC", ide.signAC);
  ide.assinaturaQRCODE = ini.Texto(sec, "assinaturaQRCODE", ide.assinaturaQRCODE);
  ide.numeroCaixa = ini.Inteiro(sec, "numeroCaixa", ide.numeroCaixa);
}

// Works like the identification: whatever the INI omits keeps the issuer's current value. The
// enums do so by using the code of the current value as default text.
void LerEmitente(const TLeituraIni& ini, TCFe& cfe) {
  TEmit& emit = cfe.Emit;
  const std::string sec = "Emitente";
  emit.CNPJ = ini.Texto(sec, "CNPJ", "CNPJCPF", emit.CNPJ);
  emit.xNome = ini.Texto(sec, "xNome", "Razao", emit.xNome);
  emit.xFant = ini.Texto(sec, "xFant", "Fantasia", emit.xFant);
  emit.IE = ini.Texto(sec, "IE", emit.IE);
  emit.IM = ini.Texto(sec, "IM", emit.IM);
  emit.cRegTrib = PorCodigo(ini.Texto(sec, "cRegTrib", RegTribParaStr(emit.cRegTrib)), StrParaRegTrib, RTRegimeNormal);
  const std::string regISSQN = ini.Texto(sec, "cRegTribISSQN", RegTribISSQNParaStr(emit.cRegTribISSQN));
  // "0" is settled here without asking the converter, and codes the converter rejects end at the
  // same value.
  emit.cRegTribISSQN = regISSQN == "0" ? RTISSNenhum : PorCodigo(regISSQN, StrParaRegTribISSQN, RTISSNenhum);
  emit.indRatISSQN =
      PorCodigo(ini.Texto(sec, "indRatISSQN", IndRatISSQNParaStr(emit.indRatISSQN)), StrParaIndRatISSQN, irSim);
  TenderEmit& ender = emit.EnderEmit;
  ender.xLgr = ini.Texto(sec, "xLgr", "Logradouro", ender.xLgr);
  ender.nro = ini.Texto(sec, "nro", "Numero", ender.nro);
  ender.xCpl = ini.Texto(sec, "xCpl", "Complemento", ender.xCpl);
  ender.xBairro = ini.Texto(sec, "xBairro", "Bairro", ender.xBairro);
  ender.xMun = ini.Texto(sec, "xMun", "Cidade", ender.xMun);
  ender.CEP = ini.Inteiro(sec, "CEP", ender.CEP);
}

// Nothing is carried over here: a total absent from the INI becomes zero, replacing what the
// document held, unlike in the identification and the issuer.
void LerTotais(const TLeituraIni& ini, TCFe& cfe) {
  TTotal& t = cfe.Total;
  t.ICMSTot.vICMS = ini.Valor("Total", "vICMS", "ValorICMS");
  t.ICMSTot.vProd = ini.Valor("Total", "vProd", "ValorProduto");
  t.ICMSTot.vDesc = ini.Valor("Total", "vDesc", "ValorDesconto");
  t.ICMSTot.vPIS = ini.Valor("Total", "vPIS", "ValorPIS");
  t.ICMSTot.vCOFINS = ini.Valor("Total", "vCOFINS", "ValorCOFINS");
  t.ICMSTot.vPISST = ini.Valor("Total", "vPISST", "ValorPISST");
  t.ICMSTot.vCOFINSST = ini.Valor("Total", "vCOFINSST", "ValorCOFINSST");
  t.ICMSTot.vOutro = ini.Valor("Total", "vOutro", "ValorOutrasDespesas");
  t.vCFe = ini.Valor("Total", "vCFe", "ValorNota");
  t.vCFeLei12741 = ini.Valor("Total", "vCFeLei12741", "vTotTrib");
  // Existence decides, not the amount: vBC=0 in Total gives zero even when ISSQNtot has a
  // ValorBaseISS.
  auto totalOu = [&](const std::string& curta, const std::string& longa) {
    return ini.Existe("Total", curta) ? ini.Valor("Total", curta) : ini.Valor("ISSQNtot", longa);
  };
  // The base and the tax have no ICMS twin; the PIS and COFINS of services come from their own section only,
  // so that an ICMS sale does not report its PIS again as the PIS of services.
  t.ISSQNtot.vBC = totalOu("vBC", "ValorBaseISS");
  t.ISSQNtot.vISS = totalOu("vISS", "ValorISSQN");
  t.ISSQNtot.vPIS = ini.Valor("ISSQNtot", "ValorPISISS");
  t.ISSQNtot.vCOFINS = ini.Valor("ISSQNtot", "ValorCONFINSISS");
  t.ISSQNtot.vPISST = ini.Valor("ISSQNtot", "ValorPISISSST");
  t.ISSQNtot.vCOFINSST = ini.Valor("ISSQNtot", "ValorCONFINSISSST");
  auto totalOuDescAcr = [&](const std::string& chave) {
    return ini.Existe("Total", chave) ? ini.Valor("Total", chave) : ini.Valor("DescAcrEntr", chave);
  };
  t.DescAcrEntr.vAcresSubtot = totalOuDescAcr("vAcresSubtot");
  t.DescAcrEntr.vDescSubtot = totalOuDescAcr("vDescSubtot");
  // The change is stored with the payments although the INI keeps it under Total.
  cfe.Pagto.vTroco = ini.Valor("Total", "vTroco");
}

// For each number pag001 is tried first and Pagto001 second, so one INI can mix the two, for
// example pag001 followed by Pagto002. The series ends when neither has a code, or when the code
// found is "FIM". A code that is present but unknown counts as mpDinheiro.
void LerPagamentos(const TLeituraIni& ini, TCFe& cfe) {
  auto valida = [&](const std::string& sec) {
    const std::string codigo = ini.Texto(sec, "cMP", "tpag", "");
    return !codigo.empty() && codigo != "FIM";
  };
  for (int n = 1;; ++n) {
    std::string sec = "pag" + Seq(n);
    if (!valida(sec)) sec = "Pagto" + Seq(n);
    if (!valida(sec)) break;
    TMPCollectionItem* mp = cfe.Pagto.New();
    mp->cMP = PorCodigo(ini.Texto(sec, "cMP", "tpag", "01"), StrParaCodigoMP, mpDinheiro);
    mp->vMP = ini.Valor(sec, "vMP", "vPag");
    mp->cAdmC = ini.Inteiro(sec, "cAdmC", 0);
  }
}

void LerObservacoes(const TLeituraIni& ini, TCFe& cfe) {
  // Up to 0.07 the observations belong to InfAdic, from later versions on to the document itself.
  // A version never set is zero and so selects InfAdic. The choice relies on versaoDadosEnt having
  // been read already.
  const bool naInfAdic = cfe.infCFe.versaoDadosEnt <= kVersao007;
  for (int n = 1;; ++n) {
    const std::string sec = "ObsFisco" + Seq(n);
    const std::string campo = ini.Texto(sec, "xCampo", "Campo", "");
    if (campo.empty()) break;
    TobsFiscoCollectionItem* obs = naInfAdic ? cfe.InfAdic.obsFisco.New() : cfe.obsFisco.New();
    obs->xCampo = campo;
    obs->xTexto = ini.Texto(sec, "xTexto", "Texto", "");
  }
}

}  // namespace

bool TCFe::LoadFromIni(const std::string& IniArquivoOuString) {
  TMemIniFile arquivo;
  // Outside the try, so that its errors reach the caller with the document still untouched.
  CarregarIni(IniArquivoOuString, arquivo);
  const TLeituraIni ini(arquivo);
  // Nothing is cleared before the reading: items, payments and observations are appended to those
  // already held. XMLOriginal is not touched either, so GetAsXMLString returns an earlier text, if
  // there is one, until GerarXML runs.
  try {
    // Must come before LerObservacoes, which picks its target list by this version.
    if (ini.Existe("infCFe", "versao")) infCFe.versaoDadosEnt = ini.Valor("infCFe", "versao", "", infCFe.versaoDadosEnt);
    LerIdentificacao(ini, *this);
    LerEmitente(ini, *this);
    Dest.CNPJCPF = ini.Texto("Destinatario", "CNPJ", "CNPJCPF", "");
    // This last fallback looks at the content, so an empty CNPJ key still lets CPF be used. It
    // does not let CNPJCPF be used, as the existing first key hides that one.
    if (Dest.CNPJCPF.empty()) Dest.CNPJCPF = ini.Texto("Destinatario", "CPF");
    Dest.xNome = ini.Texto("Destinatario", "xNome", "NomeRazao", "");
    // The street decides for the whole address: without it the other keys are ignored and Entrega
    // keeps its values.
    if (!ini.Texto("Entrega", "xLgr").empty()) {
      Entrega.xLgr = ini.Texto("Entrega", "xLgr");
      Entrega.nro = ini.Texto("Entrega", "nro");
      Entrega.xCpl = ini.Texto("Entrega", "xCpl");
      Entrega.xBairro = ini.Texto("Entrega", "xBairro");
      Entrega.xMun = ini.Texto("Entrega", "xMun");
      Entrega.UF = ini.Texto("Entrega", "UF");
    }
    LerItens(ini, arquivo, *this);
    LerTotais(ini, *this);
    LerPagamentos(ini, *this);
    InfAdic.infCpl = ini.Texto("DadosAdicionais", "infCpl", "Complemento", "");
    LerObservacoes(ini, *this);
  } catch (const std::exception&) {
    // A failure midway would leave the document half filled, so all of it is reset, including the
    // issuer and the identification. After false the caller has to supply that configuration
    // again.
    Clear();
    return false;
  }
  return true;
}

}  // namespace cfe
