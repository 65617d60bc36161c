// The taxes of an item in the NF-e writer: imposto with ICMS, IPI, II, PIS, COFINS, their ST forms, ISSQN,
// ICMSUFDest, and impostoDevol.
#include <string_view>

#include "dfe/dfe_util.h"
#include "dfe/fsc_conversao_lookup.h"
#include "nfe/model/nfe_writer.h"
#include "nfe/model/nfe_writer_texts.h"

namespace nfe {

namespace {


// Writes the taxes of one item: imposto, and impostoDevol as a separate group. GerarImposto splits
// goods from services, then runs the parts they share. ICMS branches by tax regime into CST or
// CSOSN groups, whose fields go through CampoICMS and its table; PIS and COFINS fill a
// TContribuicao and share one writer for the normal form and one for ST. Versao(), Opcoes and the
// document model decide which fields appear. The model is only read, except that GerarIPI fills in
// an empty cEnq. Call order is element order in the XML.
template <class... C>
bool Zerados(C... valores) {
  // The fold is true only if each value equals zero exactly. A negative value therefore counts as
  // filled: 0, 0 and -1 give false.
  return ((valores == Currency(0)) && ...);
}

// Tells CampoICMS how to format a table entry: tciMoeda always has two decimals and up to 15
// characters, tciTaxa follows the configured precision unless two decimals are forced.
enum TTipoCampoICMS { tciMoeda, tciTaxa };

// One row per numeric ICMS tag, so that CampoICMS can write it by name. The ID and description
// here are defaults that a caller may override.
struct TCampoICMS {
  std::string_view tag;
  TTipoCampoICMS tipo;
  std::string_view id;
  std::string_view descricao;
  // A pointer to a member and not a value: the table is constant and shared, and CampoICMS applies
  // the pointer to whichever TICMS it is given.
  Currency TICMS::*valor;
};

// The money and percentage fields of every ICMS sub-group.
constexpr TCampoICMS kCamposICMS[] = {
    {"pRedBC", tciTaxa, "N14", "Percentual da Redução de BC", &TICMS::pRedBC},
    {"vBC", tciMoeda, "N15", "Valor da BC do ICMS", &TICMS::vBC},
    {"pICMS", tciTaxa, "N16", "Alíquota do imposto", &TICMS::pICMS},
    {"vICMSOp", tciMoeda, "N16a", "Valor do ICMS", &TICMS::vICMSOp},
    {"pDif", tciTaxa, "N16b", "Alíquota do imposto", &TICMS::pDif},
    {"vICMSDif", tciMoeda, "N16c", "Valor do ICMS", &TICMS::vICMSDif},
    {"vICMS", tciMoeda, "N17", "Valor do ICMS", &TICMS::vICMS},
    {"vBCFCP", tciMoeda, "N17a", "Valor da Base de Cálculo do FCP", &TICMS::vBCFCP},
    {"pFCP", tciTaxa, "N17b", "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::pFCP},
    {"vFCP", tciMoeda, "N17c", "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::vFCP},
    {"pFCPDif", tciTaxa, "N17d", "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
     &TICMS::pFCPDif},
    {"vFCPDif", tciMoeda, "N17e", "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido",
     &TICMS::vFCPDif},
    {"vFCPEfet", tciMoeda, "N17f", "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
     &TICMS::vFCPEfet},
    {"pMVAST", tciTaxa, "N19", "Percentual da margem de valor Adicionado do ICMS ST", &TICMS::pMVAST},
    {"pRedBCST", tciTaxa, "N20", "Percentual da Redução de BC do ICMS ST", &TICMS::pRedBCST},
    {"vBCST", tciMoeda, "N21", "Valor da BC do ICMS ST", &TICMS::vBCST},
    {"pICMSST", tciTaxa, "N22", "Alíquota do imposto do ICMS ST", &TICMS::pICMSST},
    {"vICMSST", tciMoeda, "N23", "Valor do ICMS Substituição Tributaria", &TICMS::vICMSST},
    {"vBCFCPST", tciMoeda, "N23a", "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPST},
    {"pFCPST", tciTaxa, "N23b", "Percentual do FCP retido por Substituição Tributária", &TICMS::pFCPST},
    {"vFCPST", tciMoeda, "N23d", "Valor do FCP retido por Substituição Tributária", &TICMS::vFCPST},
    {"pBCOp", tciTaxa, "N25", "Percentual da BC operação própria", &TICMS::pBCOp},
    {"vBCSTRet", tciMoeda, "N26", "Valor da BC do ICMS ST Retido", &TICMS::vBCSTRet},
    {"pST", tciTaxa, "N26a", "Alíquota suportada pelo Consumidor Final", &TICMS::pST},
    {"vICMSSubstituto", tciMoeda, "N26b", "Valor do ICMS Substituto", &TICMS::vICMSSubstituto},
    {"vICMSSTRet", tciMoeda, "N27", "Valor do ICMS Substituição Tributaria Retido", &TICMS::vICMSSTRet},
    {"vBCFCPSTRet", tciMoeda, "N27a", "Valor da Base de Cálculo do FCP por Substituição Tributária",
     &TICMS::vBCFCPSTRet},
    {"pFCPSTRet", tciTaxa, "N27b", "Percentual do FCP retido anteriormente por Substituição Tributária",
     &TICMS::pFCPSTRet},
    {"vFCPSTRet", tciMoeda, "N27d", "Valor do FCP retido por Substituição Tributária", &TICMS::vFCPSTRet},
    {"vICMSDeson", tciMoeda, "N27a", "Valor do ICMS Desoneração", &TICMS::vICMSDeson},
    {"pCredSN", tciTaxa, "N29", "Alíquota aplicável de cálculo do crédito (Simples Nacional).", &TICMS::pCredSN},
    {"vCredICMSSN", tciMoeda, "N30",
     "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)",
     &TICMS::vCredICMSSN},
    {"vBCSTDest", tciMoeda, "N31", "BC do ICMS ST da UF de destino", &TICMS::vBCSTDest},
    {"vICMSSTDest", tciMoeda, "N32", "Valor do ICMS ST da UF de destino", &TICMS::vICMSSTDest},
    {"vICMSSTDeson", tciMoeda, "N33a", "Valor do ICMS- ST desonerado", &TICMS::vICMSSTDeson},
    {"pRedBCEfet", tciTaxa, "N34", "Percentual de redução da base de cálculo efetiva", &TICMS::pRedBCEfet},
    {"vBCEfet", tciMoeda, "N35", "Valor da base de cálculo efetiva", &TICMS::vBCEfet},
    {"pICMSEfet", tciTaxa, "N36", "Alíquota do ICMS efetiva", &TICMS::pICMSEfet},
    {"vICMSEfet", tciMoeda, "N37", "Valor do ICMS efetivo", &TICMS::vICMSEfet},
};

// The sub-group suffix on the CST path; the ST-transfer of CST 60 depends on the layout.
constexpr TParCodigo<TfscCSTIcms> kGrupoCST[] = {
    {"00", cst00}, {"10", cst10}, {"20", cst20}, {"30", cst30}, {"40", cst40}, {"40", cst41},
    {"40", cst50}, {"51", cst51}, {"60", cst60}, {"70", cst70}, {"80", cst80}, {"81", cst81},
    {"90", cst90}, {"Part", cstPart10}, {"Part", cstPart90}, {"ST", cstRep41}};

// Compares text, which works because the codes are two digits with leading zeros. 52 is not taxed,
// while 00, 49, 50 and 99 fall outside both ranges and use the IPITrib form.
bool CstIpiNaoTributado(TfscCstIpi cst) {
  const std::string codigo = CstIpiParaStr(cst);
  return (codigo >= "01" && codigo <= "05") || (codigo >= "51" && codigo <= "55");
}

// 04 to 09, 49 and 99 are written even with no values.
bool CstSempreEscrito(const std::string& codigo) {
  // Another text comparison on two-digit codes: 08 lies in the range, 10 comes after 09 and does
  // not. GerarContribuicao uses it only to decide whether a zeroed contribution can be skipped
  // outside model 55.
  return (codigo >= "04" && codigo <= "09") || codigo == "49" || codigo == "99";
}

}  // namespace

void TNFeW::CampoTaxa(const std::string& ID, const std::string& TAG, Currency Valor, int Ocorrencia,
                      const std::string& Descricao) {
  if (FUsar_tcDe4)
    Gerador.wCampo(tcDe4, ID, TAG, 1, 7, Ocorrencia, Valor, Descricao);
  else
    Gerador.wCampo(tcDe2, ID, TAG, 1, 5, Ocorrencia, Valor, Descricao);
}

// Compares the option with the environment of the document: the production-only setting gives true
// in production and false in homologation. The ICMS writers use the answer to write retained ST
// fields even when they are zero.
bool TNFeW::ForcarRejeicao938() const {
  switch (Opcoes.ForcarGerarTagRejeicao938) {
    case fgtSempre: return true;
    case fgtSomenteProducao: return NFe->Ide.tpAmb == taProducao;
    case fgtSomenteHomologacao: return NFe->Ide.tpAmb == taHomologacao;
    default: return false;
  }
}

// Writes one ICMS field chosen by its tag. Text tags are handled first, each with its own
// conversion, and the numeric ones come from kCamposICMS. An empty ID or Descricao means the
// default for that tag. A tag found in neither place writes nothing and reports nothing, so a
// misspelt name in a caller silently loses the field.
void TNFeW::CampoICMS(const TICMS& icms, const std::string& TAG, int Ocorrencia, const std::string& ID,
                      const std::string& Descricao, bool DuasCasas) {
  // Applies the same overrides of ID and description to the text tags as the table loop does to
  // the numeric ones.
  auto texto = [&](const std::string& id, int min, int max, const std::string& valor, const std::string& d) {
    Gerador.wCampo(tcStr, ID.empty() ? id : ID, TAG, min, max, Ocorrencia, valor, Descricao.empty() ? d : Descricao);
  };
  if (TAG == "orig") return texto("N11", 1, 1, OrigemMercadoriaParaStr(icms.orig), "Origem da mercadoria");
  if (TAG == "CST") return texto("N12", 2, 2, CSTIcmsParaStr(icms.CST), "Código da situação tributária ");
  if (TAG == "CSOSN")
    return texto("N12a", 3, 3, CSOSNIcmsParaStr(icms.CSOSN), "Código de Situação da Operação – Simples Nacional");
  if (TAG == "modBC")
    return texto("N13", 1, 1, DeterminacaoBaseIcmsParaStr(icms.modBC), "Modalidade de determinação da BC do ICMS");
  if (TAG == "modBCST")
    return texto("N18", 1, 1, DeterminacaoBaseIcmsSTParaStr(icms.modBCST),
                 "Modalidade de determinação da BC do ICMS ST");
  if (TAG == "UFST") return texto("N24", 2, 2, icms.UFST, "UF para qual é devido o ICMS ST");
  // For this tag DuasCasas has another effect: it limits the reason to one character instead of
  // two, which the layouts before 3.10 use for CST 40, 41 and 50.
  if (TAG == "motDesICMS")
    return texto("N28", 1, DuasCasas ? 1 : 2, MotivoDesoneracaoICMSParaStr(icms.motDesICMS),
                 "Motivo da desoneração do ICMS");
  if (TAG == "motDesICMSST")
    return texto("N33b", 1, 2, MotivoDesoneracaoICMSParaStr(icms.motDesICMSST), "Motivo da desoneração do ICMS- ST");
  // Linear search that stops at the first match, so each tag must appear once in the table.
  for (const TCampoICMS& campo : kCamposICMS) {
    if (campo.tag != TAG) continue;
    const std::string id = ID.empty() ? std::string(campo.id) : ID;
    const std::string d = Descricao.empty() ? std::string(campo.descricao) : Descricao;
    const Currency valor = icms.*campo.valor;
    // Money ignores DuasCasas because it has two decimals anyway. For rates, DuasCasas overrides
    // the setting that CampoTaxa would follow.
    if (campo.tipo == tciMoeda)
      Gerador.wCampo(tcDe2, id, TAG, 1, 15, Ocorrencia, valor, d);
    else if (DuasCasas)
      Gerador.wCampo(tcDe2, id, TAG, 1, 5, Ocorrencia, valor, d);
    else
      CampoTaxa(id, TAG, valor, Ocorrencia, d);
    return;
  }
}

// Chooses between the service and the goods taxes, then writes the contributions common to both.
// Several of the called writers return without output when they have nothing to say, so the group
// may hold fewer parts than there are calls.
void TNFeW::GerarImposto(TDetCollectionItem& item) {
  TImposto& imp = item.Imposto;
  const double v = Versao();
  Gerador.wGrupo("imposto", "M01");
  Gerador.wCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, imp.vTotTrib, "Valor Aproximado Total de Tributos");
  // The item is a service if it has an ISSQN tax situation or, above 3.00, a service list code. At
  // exactly 3.00 the list code alone is not enough.
  const bool servico = imp.ISSQN.cSitTrib != ISSQNcSitTribVazio || (v > 3.00 && !imp.ISSQN.cListServ.empty());
  if (servico) {
    // Services may carry IPI from 3.00 on, and it comes before ISSQN. Older layouts have ISSQN
    // alone.
    if (v >= 3.00) GerarIPI(imp.IPI);
    GerarISSQN(imp.ISSQN);
  } else {
    GerarICMS(imp.ICMS);
    GerarIPI(imp.IPI);
    GerarII(item);
  }
  GerarPIS(imp.PIS);
  GerarPISST(imp.PISST);
  GerarCOFINS(imp.COFINS);
  GerarCOFINSST(imp.COFINSST);
  // The sharing percentage decides whether the interstate group exists. If it is zero, the other
  // values of ICMSUFDest are not written.
  if (Positivo(imp.ICMSUFDest.pICMSInterPart)) GerarICMSUFDest(imp.ICMSUFDest);
  Gerador.wGrupo("/imposto");
}

// Only crtSimplesNacional leads to the CSOSN groups; any other regime code uses the CST groups.
// The outer ICMS element is opened here and the specific group inside it.
void TNFeW::GerarICMS(const TICMS& icms) {
  Gerador.wGrupo("ICMS", "N01");
  if (NFe->Emit.CRT == crtSimplesNacional)
    GerarICMSCSOSN(icms);
  else
    GerarICMSCST(icms);
  Gerador.wGrupo("/ICMS");
}

// The lambdas are the building blocks of the ICMS groups, and the switch puts them in the order
// each group needs. Reuse a block only where its order fits: pRedBC comes before vBC in ICMS20,
// ICMS51 and ICMS70, but after it in the partition and in ICMS90.
void TNFeW::GerarICMSCST(const TICMS& icms) {
  const double v = Versao();
  const bool v4 = v >= 4.00;
  std::string sufixo = EnumeradoParaStr(icms.CST, kGrupoCST);
  // cstRep60 is not in kGrupoCST because its group depends on the layout: ICMSST from 4.00 on,
  // ICMS60 before. This line replaces the result of the lookup, so it has to come before the group
  // name is built.
  if (icms.CST == cstRep60) sufixo = v4 ? "ST" : "60";
  const std::string grupo = "ICMS" + sufixo;
  auto campo = [&](const std::string& tag, int occ = 1) { CampoICMS(icms, tag, occ); };
  auto proprio = [&] {
    for (const char* tag : {"modBC", "vBC", "pICMS", "vICMS"}) campo(tag);
  };
  // The ST block: the margin and the reduction are optional, the rest is required. The flag
  // affects only pMVAST, which is then limited to two decimals.
  auto st = [&](bool duasCasasMVA = false) {
    campo("modBCST");
    CampoICMS(icms, "pMVAST", 0, "", "", duasCasasMVA);
    campo("pRedBCST", 0);
    for (const char* tag : {"vBCST", "pICMSST", "vICMSST"}) campo(tag);
  };
  // The FCP fields exist from 4.00 on and are written as a set: one positive value brings all
  // three, zeros included. The occurrence is 1 in most groups and 0 in ICMS90.
  auto fcp = [&](int occ = 1) {
    if (v4 && AlgumPositivo(icms.vBCFCP, icms.pFCP, icms.vFCP))
      for (const char* tag : {"vBCFCP", "pFCP", "vFCP"}) campo(tag, occ);
  };
  auto fcpST = [&](int occ = 1) {
    if (v4 && AlgumPositivo(icms.vBCFCPST, icms.pFCPST, icms.vFCPST))
      for (const char* tag : {"vBCFCPST", "pFCPST", "vFCPST"}) campo(tag, occ);
  };
  // Value and reason go together, and without a positive value neither is written. The IDs can be
  // overridden since CST 40, 41 and 50 number them differently.
  auto deson = [&](const std::string& idValor = "", const std::string& idMotivo = "", bool motivoCurto = false) {
    if (!Positivo(icms.vICMSDeson)) return;
    CampoICMS(icms, "vICMSDeson", 1, idValor);
    CampoICMS(icms, "motDesICMS", 1, idMotivo, "", motivoCurto);
  };
  // ST relief exists only from 4.00 on, so the layout test is inside and callers need none of
  // their own.
  auto stDeson = [&] {
    if (!v4 || !Positivo(icms.vICMSSTDeson)) return;
    campo("vICMSSTDeson");
    campo("motDesICMSST");
  };
  // ST retained earlier, for CST 60. The whole block is skipped when its values are zero, unless
  // the rejection 938 option forces it. Forcing also turns vICMSSubstituto from optional into
  // required.
  auto retido = [&] {
    const bool forcar = ForcarRejeicao938();
    if (!forcar && !AlgumPositivo(icms.vBCSTRet, icms.pST, icms.vICMSSubstituto, icms.vICMSSTRet)) return;
    campo("vBCSTRet");
    if (v4) {
      campo("pST");
      campo("vICMSSubstituto", forcar ? 1 : 0);
    }
    campo("vICMSSTRet");
  };
  // Has no layout test of its own: CST 60 calls it only under 4.00, while the ST transfer calls it
  // in any layout and relies on the values alone. The longer form replaces IDs and descriptions
  // for that transfer group.
  auto fcpSTRet = [&](int occ = 1, bool descricoesST = false) {
    if (!AlgumPositivo(icms.vBCFCPSTRet, icms.pFCPSTRet, icms.vFCPSTRet)) return;
    if (descricoesST) {
      CampoICMS(icms, "vBCFCPSTRet", occ, "N27a", "Valor da Base de Cálculo do FCP");
      CampoICMS(icms, "pFCPSTRet", occ, "N27b", "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
      CampoICMS(icms, "vFCPSTRet", occ, "N27c", "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    } else {
      for (const char* tag : {"vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet"}) campo(tag, occ);
    }
  };
  // Effective ICMS is a set like FCP: a single positive value writes all four as required. The
  // layout test is again left to the caller.
  auto efetivo = [&] {
    if (AlgumPositivo(icms.pRedBCEfet, icms.vBCEfet, icms.pICMSEfet, icms.vICMSEfet))
      for (const char* tag : {"pRedBCEfet", "vBCEfet", "pICMSEfet", "vICMSEfet"}) campo(tag);
  };
  // Skipped only when both the state and the percentage are missing. With one of them filled, both
  // are written.
  auto proprioParte = [&] {
    if (icms.UFST.empty() && icms.pBCOp == Currency(0)) return;
    campo("pBCOp");
    campo("UFST");
  };
  // ICMS90 and the second partition form: each block only with values. The partition's reduction and both
  // margins keep two decimals in every layout.
  auto outros = [&](bool parte) {
    // Base or amount must be positive for the group's own ICMS. A rate alone, with both at zero,
    // does not bring the block.
    if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
      campo("modBC");
      campo("vBC");
      CampoICMS(icms, "pRedBC", 0, "", "", parte);
      campo("pICMS");
      campo("vICMS");
    }
    if (!parte) fcp(0);
    if (Positivo(icms.vBCST) || Positivo(icms.vICMSST)) st(true);
    // The partition form ends here: FCP for ST and the relief fields belong to ICMS90 only.
    if (parte) return;
    fcpST(0);
    if (v >= 3.10) deson();
    stDeson();
  };

  // The record ID is built from the CST, so it varies with the group. orig and CST open each
  // group, before the fields that depend on the code.
  Gerador.wGrupo(grupo, "N" + CSTIcmsParaIdTag(icms.CST));
  campo("orig");
  campo("CST");
  switch (icms.CST) {
    case cst00:
      proprio();
      // ICMS00 takes only the rate and the amount of FCP. vBCFCP is neither written nor tested,
      // since the base is the vBC already written.
      if (v4 && AlgumPositivo(icms.pFCP, icms.vFCP)) {
        campo("pFCP");
        campo("vFCP");
      }
      break;
    case cst10:
      proprio();
      fcp();
      st();
      fcpST();
      stDeson();
      break;
    // The partition writes both blocks unconditionally, unlike cstPart90, which omits those
    // without values. pRedBC and pMVAST keep two decimals.
    case cstPart10:
      campo("modBC");
      campo("vBC");
      CampoICMS(icms, "pRedBC", 0, "", "", true);
      campo("pICMS");
      campo("vICMS");
      st(true);
      proprioParte();
      break;
    case cst20:
      for (const char* tag : {"modBC", "pRedBC", "vBC", "pICMS", "vICMS"}) campo(tag);
      fcp();
      // Relief fields have existed in this group since 3.10; CST 30 and 90 use the same limit, CST
      // 70 starts at 3.00.
      if (v >= 3.10) deson();
      break;
    case cst30:
      st();
      fcpST();
      if (v >= 3.10) deson();
      break;
    case cst40:
    case cst41:
    case cst50:
      // Before 3.10 the relieved amount travels in vICMS, with a one-character reason written only
      // if that amount is positive. Later layouts have vICMSDeson, under the IDs N13a and N13b
      // instead of the defaults in the table.
      if (v < 3.10) {
        campo("vICMS", 0);
        if (Positivo(icms.vICMS)) CampoICMS(icms, "motDesICMS", 0, "", "", true);
      } else {
        deson("N13a", "N13b");
      }
      break;
    case cst51:
      // In deferral the base type may be unknown, and dbiNenhum leaves the tag out. The numeric
      // fields that follow are still written as required.
      if (icms.modBC != dbiNenhum) campo("modBC");
      for (const char* tag : {"pRedBC", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS"}) campo(tag);
      fcp();
      // Deferred FCP is tested apart from the normal FCP above, so either set can appear without
      // the other. Its fields are optional, so a zero among them is passed as such.
      if (v4 && AlgumPositivo(icms.pFCPDif, icms.vFCPDif, icms.vFCPEfet))
        for (const char* tag : {"pFCPDif", "vFCPDif", "vFCPEfet"}) campo(tag, 0);
      break;
    case cst60:
      // Before 2.00 the retained amounts use the ordinary ST tags. From 2.00 on they have their
      // own tags, and 4.00 adds the retained FCP and the effective ICMS after them.
      if (v < 2.00) {
        campo("vBCST");
        campo("vICMSST");
      } else {
        retido();
        if (v4) {
          fcpSTRet();
          efetivo();
        }
      }
      break;
    case cst70:
      for (const char* tag : {"modBC", "pRedBC", "vBC", "pICMS", "vICMS"}) campo(tag);
      fcp();
      st();
      fcpST();
      if (v >= 3.00) deson();
      stDeson();
      break;
    case cst90:
      outros(false);
      break;
    case cstPart90:
      outros(true);
      proprioParte();
      break;
    case cstRep41:
    case cstRep60: {
      // Here the option is used as the occurrence: 1 makes pST and vICMSSubstituto required, 0
      // leaves them optional. The base and the amount are written in any case, in contrast to the
      // retido block.
      const int forcar = ForcarRejeicao938() ? 1 : 0;
      CampoICMS(icms, "vBCSTRet", 1, "N26", "BC do ICMS ST retido");
      if (v4) {
        campo("pST", forcar);
        campo("vICMSSubstituto", forcar);
      }
      campo("vICMSSTRet");
      fcpSTRet(0, true);
      // The destination state's amounts are what sets the transfer apart from plain CST 60, and
      // they are required even at zero.
      campo("vBCSTDest");
      campo("vICMSSTDest");
      efetivo();
      break;
    }
    // A CST without a case, such as cst80 or cst81, gets a group holding just orig and CST.
    default:
      break;
  }
  Gerador.wGrupo("/" + grupo);
}

// The counterpart of GerarICMSCST for Simples Nacional, with the same approach of small blocks and
// a switch. The suffix comes from CSOSNIcmsParaGrupo, so several codes can share one group name
// while the CSOSN field keeps the exact code.
void TNFeW::GerarICMSCSOSN(const TICMS& icms) {
  const bool v4 = Versao() >= 4.00;
  const std::string grupo = "ICMSSN" + CSOSNIcmsParaGrupo(icms.CSOSN);
  auto campo = [&](const std::string& tag, int occ = 1) { CampoICMS(icms, tag, occ); };
  auto st = [&] {
    campo("modBCST");
    campo("pMVAST", 0);
    campo("pRedBCST", 0);
    for (const char* tag : {"vBCST", "pICMSST", "vICMSST"}) campo(tag);
  };
  auto fcpST = [&] {
    if (v4 && AlgumPositivo(icms.vBCFCPST, icms.pFCPST, icms.vFCPST))
      for (const char* tag : {"vBCFCPST", "pFCPST", "vFCPST"}) campo(tag);
  };
  // Rate and amount of the credit are a pair. Codes 101 and 201 always write it, 900 only with a
  // positive rate.
  auto credito = [&] {
    campo("pCredSN");
    campo("vCredICMSSN");
  };

  Gerador.wGrupo(grupo, "N" + CSOSNIcmsParaIdTag(icms.CSOSN));
  campo("orig");
  campo("CSOSN");
  switch (icms.CSOSN) {
    case csosn101:
      credito();
      break;
    case csosn201:
      st();
      fcpST();
      credito();
      break;
    case csosn202:
    case csosn203:
      st();
      fcpST();
      break;
    // Same rules as CST 60 from 2.00 on: retained ST when there are values or when forced, then
    // retained FCP and effective ICMS in 4.00.
    case csosn500: {
      const bool forcar = ForcarRejeicao938();
      if (forcar || AlgumPositivo(icms.vBCSTRet, icms.pST, icms.vICMSSubstituto, icms.vICMSSTRet)) {
        campo("vBCSTRet");
        if (v4) {
          // pST carries another ID here than the N26a of the table, so it cannot go through the
          // short campo helper.
          CampoICMS(icms, "pST", 1, "N26.1");
          campo("vICMSSubstituto", forcar ? 1 : 0);
        }
        campo("vICMSSTRet");
      }
      if (v4) {
        if (AlgumPositivo(icms.vBCFCPSTRet, icms.pFCPSTRet, icms.vFCPSTRet))
          for (const char* tag : {"vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet"}) campo(tag);
        if (AlgumPositivo(icms.pRedBCEfet, icms.vBCEfet, icms.pICMSEfet, icms.vICMSEfet))
          for (const char* tag : {"pRedBCEfet", "vBCEfet", "pICMSEfet", "vICMSEfet"}) campo(tag);
      }
      break;
    }
    case csosn900:
      // As in ICMS90, own ICMS and ST each appear only with a positive base or amount. fcpST makes
      // its own test and does not depend on the ST block being written.
      if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
        campo("modBC");
        campo("vBC");
        campo("pRedBC", 0);
        campo("pICMS");
        campo("vICMS");
      }
      if (Positivo(icms.vBCST) || Positivo(icms.vICMSST)) st();
      fcpST();
      if (Positivo(icms.pCredSN)) credito();
      break;
    // Other codes need no values, so the group holds only orig and CSOSN.
    default:
      break;
  }
  Gerador.wGrupo("/" + grupo);
}

// Returns early when there is no IPI to report, then writes the common fields and one of two
// forms: IPINT for untaxed codes, IPITrib for the rest. The parameter is not const because of the
// default for cEnq.
void TNFeW::GerarIPI(TIPI& ipi) {
  // Only model 55 carries IPI, so a model 65 document never gets the group.
  if (NFe->Ide.modelo != 55) return;
  const bool naoTributado = CstIpiNaoTributado(ipi.CST);
  if (naoTributado && !Opcoes.GerarTagIPIparaNaoTributado()) return;
  // Treats an untouched IPI as absent: no cEnq, code ipi00 and zeros throughout. It must run
  // before cEnq is filled in below, or the test could not succeed.
  if (ipi.cEnq.empty() && ipi.CST == ipi00 && Zerados(ipi.vBC, ipi.qUnid, ipi.vUnid, ipi.pIPI, ipi.vIPI)) return;
  Gerador.wGrupo("IPI", "O01");
  if (Versao() < 4.00)
    Gerador.wCampo(tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq, "Classe de enquadramento do IPI para Cigarros e Bebidas");
  Gerador.wCampo(tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                 "CNPJ do produtor da mercadoria, quando diferente do emitente");
  Gerador.wCampo(tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo");
  Gerador.wCampo(tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle");
  // The field is required, so a default is stored. It stays in the model, so writing the same
  // document again finds cEnq filled.
  if (ipi.cEnq.empty()) ipi.cEnq = "999";
  Gerador.wCampo(tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI");
  const std::string cst = CstIpiParaStr(ipi.CST);
  if (naoTributado) {
    Gerador.wGrupo("IPINT", "O08");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, cst, "Código da situação tributária ");
    Gerador.wGrupo("/IPINT");
  } else {
    // IPI is charged by value or by quantity, and each pair is judged by its sum: one positive
    // field of the pair is normally enough.
    const bool porValor = Positivo(ipi.vBC + ipi.pIPI);
    const bool porQuantidade = Positivo(ipi.vUnid + ipi.qUnid);
    // Both forms at once raise an alert and quantity wins below. With vBC 100, pIPI 10 and qUnid
    // 5, the output has qUnid and vUnid but not vBC and pIPI.
    if (porValor && porQuantidade)
      Gerador.wAlerta("O07", "IPITrib", "IPI Tributável",
                      "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
    Gerador.wGrupo("IPITrib", "O07");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, cst, "Código da situação tributária ");
    // With neither pair filled the value form is used, and vBC and pIPI are written as zeros.
    if (!porQuantidade) {
      Gerador.wCampo(tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, "Valor da BC do IPI");
      CampoTaxa("O13", "pIPI", ipi.pIPI, 1, "Alíquota do IPI");
    } else {
      Gerador.wCampo(tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                     "Quantidade total na unidade padrão para tributação (somente para os produtos tributados por "
                     "unidade)");
      Gerador.wCampo(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
    }
    Gerador.wCampo(tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI, "Valor do Imposto sobre Produtos Industrializados");
    Gerador.wGrupo("/IPITrib");
  }
  Gerador.wGrupo("/IPI");
}

// Import duty. Once the group is open, all four amounts are required and zeros are written.
void TNFeW::GerarII(const TDetCollectionItem& item) {
  const TII& ii = item.Imposto.II;
  // rfind from position 0 tests whether CFOP starts with 3, the range of purchases from abroad. So
  // 3102 gets the group even with zero amounts, while 5102 gets it only with a positive one. An
  // empty CFOP counts as not starting with 3.
  if (!AlgumPositivo(ii.vBc, ii.vDespAdu, ii.vII, ii.vIOF) && item.Prod.CFOP.rfind('3', 0) != 0) return;
  Gerador.wGrupo("II", "P01");
  Gerador.wCampo(tcDe2, "P02", "vBC", 1, 15, 1, ii.vBc, "Valor BC do Imposto de Importação");
  Gerador.wCampo(tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor das despesas aduaneiras");
  Gerador.wCampo(tcDe2, "P04", "vII", 1, 15, 1, ii.vII, "Valor do Imposto de Importação");
  Gerador.wCampo(tcDe2, "P05", "vIOF", 1, 15, 1, ii.vIOF, "Valor do Imposto sobre operações Financeiras");
  Gerador.wGrupo("/II");
}

// Writes PIS or COFINS from the same code. Tags are built from nome and IDs from prefixo: for PIS
// with prefix Q the rate is pPIS under Q08. Three IDs come ready in TContribuicao because the two
// taxes number those fields differently.
void TNFeW::GerarContribuicao(const TContribuicao& c) {
  const std::string& cst = c.CST;
  // Outside model 55 a contribution without values is left out, unless its code has to appear
  // anyway. For model 55 the group is always written.
  if (NFe->Ide.modelo != 55 && Zerados(c.vBC, c.aliquota, c.valor, c.qBCProd, c.vAliqProd) && !CstSempreEscrito(cst))
    return;
  const std::string& n = c.nome;
  const std::string& p = c.prefixo;
  auto vBC = [&] { Gerador.wCampo(tcDe2, p + "07", "vBC", 1, 15, 1, c.vBC, "Valor da Base de Cálculo do " + n); };
  auto aliquota = [&] { CampoTaxa(p + "08", "p" + n, c.aliquota, 1, c.descricaoAliquota); };
  auto qBCProd = [&] { Gerador.wCampo(tcDe4, c.idQBCProd, "qBCProd", 1, 16, 1, c.qBCProd, "Quantidade Vendida"); };
  auto vAliqProd = [&] {
    Gerador.wCampo(tcDe4, c.idVAliqProd, "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
  };
  auto valor = [&] { Gerador.wCampo(tcDe2, c.idValor, "v" + n, 1, 15, 1, c.valor, "Valor do " + n); };
  // Frames the inner group: opens it, writes the CST that each form begins with, runs the given
  // fields and closes it. The sub-groups then differ only in suffix, ID and the fields passed in.
  auto grupo = [&](const std::string& sufixo, const std::string& id, auto campos) {
    Gerador.wGrupo(n + sufixo, p + id);
    Gerador.wCampo(tcStr, p + "06", "CST", 2, 2, 1, cst, "Código da situação tributária ");
    campos();
    Gerador.wGrupo("/" + n + sufixo);
  };

  Gerador.wGrupo(n, p + "01");
  // The code selects the form: 01 and 02 by value, 03 by quantity, 04 to 09 with the code alone,
  // anything else as Outr.
  if (cst == "01" || cst == "02") {
    grupo("Aliq", "02", [&] {
      vBC();
      aliquota();
      valor();
    });
  } else if (cst == "03") {
    grupo("Qtde", "03", [&] {
      qBCProd();
      vAliqProd();
      valor();
    });
  } else if (cst >= "04" && cst <= "09") {
    grupo("NT", "04", [] {});
  } else {
    // Only the Outr form may be by value or by quantity. Quantity is preferred if both are filled,
    // after an alert; with neither, the value fields go out as zeros.
    const bool porQuantidade = Positivo(c.vAliqProd + c.qBCProd);
    if (Positivo(c.aliquota + c.vBC) && porQuantidade)
      Gerador.wAlerta(p + "05", n + "Outr", "Grupo " + n + " outras operações",
                      "As TAG <vBC> e <p" + n + "> não podem ser informadas em conjunto com as TAG <qBCProd> e "
                      "<vAliqProd>");
    grupo("Outr", "05", [&] {
      if (porQuantidade) {
        qBCProd();
        vAliqProd();
      } else {
        vBC();
        aliquota();
      }
      valor();
    });
  }
  Gerador.wGrupo("/" + n);
}

// The ST form has no CST, so the values alone decide what is written. Being taxed by value and by
// quantity at once raises an alert here too, but no form is dropped.
void TNFeW::GerarContribuicaoST(const TContribuicao& c) {
  const std::string grupo = c.nome + "ST";
  const std::string& p = c.prefixo;
  const bool porValor = Positivo(c.aliquota + c.vBC);
  const bool porQuantidade = Positivo(c.vAliqProd + c.qBCProd);
  if (!AlgumPositivo(c.vBC, c.aliquota, c.qBCProd, c.vAliqProd, c.valor)) return;
  if (porValor && porQuantidade)
    Gerador.wAlerta(p + "01", grupo, c.nome + " Substituição Tributária",
                    "As TAG <vBC> e <p" + c.nome + "> não podem ser informadas em conjunto com as TAG <qBCProd> e "
                    "<vAliqProd>");
  // Taxed by value and by quantity, both forms are written, one after the other.
  auto escrever = [&](bool quantidade) {
    // Each pass writes a complete group of its own, with the tax amount and indSoma repeated in
    // both.
    Gerador.wGrupo(grupo, p + "01");
    if (quantidade) {
      Gerador.wCampo(tcDe4, p + "04", "qBCProd", 1, 16, 1, c.qBCProd, "Quantidade Vendida");
      Gerador.wCampo(tcDe4, p + "05", "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
    } else {
      Gerador.wCampo(tcDe2, p + "02", "vBC", 1, 15, 1, c.vBC, "Valor da Base de Cálculo do " + grupo);
      CampoTaxa(p + "03", "p" + c.nome, c.aliquota, 1, c.descricaoAliquota);
    }
    Gerador.wCampo(tcDe2, p + "06", "v" + c.nome, 1, 15, 1, c.valor, "Valor do " + c.nome);
    // The tag takes the group name, giving indSomaPISST or indSomaCOFINSST. It needs layout 4.00
    // and a text, which the callers leave empty when no indicator is set.
    if (Versao() >= 4.00 && !c.indSoma.empty())
      Gerador.wCampo(tcStr, p + "07", "indSoma" + grupo, 1, 1, 1, c.indSoma, c.descricaoIndSoma);
    Gerador.wGrupo("/" + grupo);
  };
  if (porValor) escrever(false);
  if (porQuantidade) escrever(true);
}

// The values are matched to TContribuicao by position, so a new or moved field there must be
// followed in the four callers. The last three IDs used are those of qBCProd, vAliqProd and the
// amount: Q10, Q11 and Q09.
void TNFeW::GerarPIS(const TPIS& pis) {
  GerarContribuicao({"PIS", "Q", CstPisParaStr(pis.CST), pis.vBC, pis.pPIS, pis.vPIS, pis.qBCProd, pis.vAliqProd,
                     "Alíquota do PIS (em percentual)", "Q10", "Q11", "Q09", "", ""});
}

// The CST and the three IDs stay empty because GerarContribuicaoST does not read them; it builds
// its IDs from the prefix R.
void TNFeW::GerarPISST(const TPISST& st) {
  GerarContribuicaoST({"PIS", "R", "", st.vBc, st.pPis, st.vPIS, st.qBCProd, st.vAliqProd,
                       "Alíquota do PIS (em percentual)", "", "", "",
                       st.indSomaPISST == ispNenhum ? "" : IndSomaPISSTParaStr(st.indSomaPISST),
                       "Indica se o valor do PIS ST compõe o valor total da NF-e"});
}

// Same order of arguments as GerarPIS, but the IDs run S09, S10 and S11, with the amount last.
void TNFeW::GerarCOFINS(const TCOFINS& cofins) {
  GerarContribuicao({"COFINS", "S", CstCofinsParaStr(cofins.CST), cofins.vBC, cofins.pCOFINS, cofins.vCOFINS,
                     cofins.qBCProd, cofins.vAliqProd, "Alíquota da COFINS (em percentual)", "S09", "S10", "S11", "",
                     ""});
}

// Tags come from the name COFINS and IDs from the prefix T. iscNenhum becomes an empty text, which
// keeps indSomaCOFINSST out of the output.
void TNFeW::GerarCOFINSST(const TCOFINSST& st) {
  GerarContribuicaoST({"COFINS", "T", "", st.vBC, st.pCOFINS, st.vCOFINS, st.qBCProd, st.vAliqProd,
                       "Alíquota da COFINS (em percentual)", "", "", "",
                       st.indSomaCOFINSST == iscNenhum ? "" : IndSomaCOFINSSTParaStr(st.indSomaCOFINSST),
                       "Indica se o valor da COFINS ST compõe o valor total da NF-e"});
}

// Service tax, reached only from the service branch of GerarImposto.
void TNFeW::GerarISSQN(const TISSQN& iss) {
  const double v = Versao();
  // Nothing is written without a positive amount, a municipality or a service code. Any one of
  // them is enough to open the group.
  if (!AlgumPositivo(iss.vBC, iss.vAliq, iss.vISSQN) && iss.cMunFG <= 0 && iss.cListServ.empty()) return;
  Gerador.wGrupo("ISSQN", "U01");
  Gerador.wCampo(tcDe2, "U02", "vBC", 1, 15, 1, iss.vBC, "Valor da Base de Cálculo do ISSQN");
  CampoTaxa("U03", "vAliq", iss.vAliq, 1, "Alíquota");
  Gerador.wCampo(tcDe2, "U04", "vISSQN", 1, 15, 1, iss.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza");
  Gerador.wCampo(tcInt, "U05", "cMunFG", 7, 7, 1, iss.cMunFG, "Código do Município FG");
  if (!CodigoMunicipioValido(iss.cMunFG))
    Gerador.wAlerta("U05", "cMunFG", "Código do Município FG", kConteudoInvalido);
  // The service code changed format in 3.10: 3 or 4 characters before, exactly 5 from then on, as
  // in 1401 and 14.01. The value is not converted, so the caller must supply the form of the
  // layout in use.
  if (v < 3.10)
    Gerador.wCampo(tcStr, "U06", "cListServ", 3, 4, 1, iss.cListServ, "Lista Prestação de Serviços");
  else
    Gerador.wCampo(tcStr, "U06", "cListServ", 5, 5, 1, iss.cListServ, "Lista Prestação de Serviços");
  // The tax situation is written only for layouts from 2.00 up to but not including 3.00. Its ID,
  // U07, is used again for vDeducao from 3.10 on, and the two ranges do not overlap.
  if (v >= 2.00 && v < 3.00)
    Gerador.wCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribParaStr(iss.cSitTrib),
                   "Código de Tributação do ISSQN");
  // Deductions, discounts and retention are optional, while indISS and indIncentivo are required
  // in these layouts.
  if (v >= 3.10) {
    Gerador.wCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, iss.vDeducao, "Valor da Dedução");
    Gerador.wCampo(tcDe2, "U08", "vOutro", 1, 15, 0, iss.vOutro, "Valor Outras Deduções");
    Gerador.wCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, iss.vDescIncond, "Valor Desconto Incondicionado");
    Gerador.wCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, iss.vDescCond, "Valor Desconto Condicionado");
    Gerador.wCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, iss.vISSRet, "Valor Retenção ISS");
    Gerador.wCampo(tcStr, "U13", "indISS", 1, 1, 1, IndISSParaStr(iss.indISS), "Indicador da Exigibilidade do ISS");
    Gerador.wCampo(tcStr, "U14", "cServico", 1, 20, 0, iss.cServico, "Código do Serviço");
    Gerador.wCampo(tcInt, "U15", "cMun", 1, 7, 0, iss.cMun, "Código do Município");
    Gerador.wCampo(tcInt, "U16", "cPais", 1, 4, 0, iss.cPais, "Código do País");
    Gerador.wCampo(tcStr, "U17", "nProcesso", 1, 30, 0, iss.nProcesso, "Número do Processo");
    Gerador.wCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, IndIncentivoParaStr(iss.indIncentivo),
                   "Indicador de Incentivo Fiscal");
  }
  Gerador.wGrupo("/ISSQN");
}

// Sharing of ICMS with the destination state. The caller has already tested pICMSInterPart, so no
// value is tested here and zeros are written.
void TNFeW::GerarICMSUFDest(const TICMSUFDest& uf) {
  Gerador.wGrupo("ICMSUFDest", NivelTXT("NA01", "NA"));
  Gerador.wCampo(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, uf.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
  // The FCP has its own base only from 4.00 on; earlier layouts go straight from vBCUFDest to the
  // rates.
  if (Versao() >= 4.00)
    Gerador.wCampo(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, uf.vBCFCPUFDest,
                   "Valor da BC do FCP na UF do destinatário");
  CampoTaxa("NA05", "pFCPUFDest", uf.pFCPUFDest, 1, "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
  CampoTaxa("NA07", "pICMSUFDest", uf.pICMSUFDest, 1, "Alíquota interna da UF do destinatário");
  // The interstate rate keeps two decimals in all cases, so it does not use CampoTaxa as the other
  // rates of the group do.
  Gerador.wCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, uf.pICMSInter, "Alíquota interestadual das UF envolvidas");
  CampoTaxa("NA11", "pICMSInterPart", uf.pICMSInterPart, 1, "Percentual provisório de partilha entre os Estados");
  Gerador.wCampo(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, uf.vFCPUFDest,
                 "Valor do ICMS realtivo ao Fundo de Combate à Pobreza");
  Gerador.wCampo(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, uf.vICMSUFDest,
                 "Valor do ICMS de partilha para a UF do destinatário");
  Gerador.wCampo(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, uf.vICMSUFRemet,
                 "Valor do ICMS de partilha para a UF do remetente");
  Gerador.wGrupo("/ICMSUFDest");
}

// Returned goods: the percentage returned and the IPI that goes back with it. GerarDet calls it
// only for a positive pDevol, after imposto is closed.
void TNFeW::GerarImpostoDevol(const TDetCollectionItem& item) {
  // The 3.10 table keeps the devolution in one record.
  const bool v4 = Versao() >= 4.00;
  Gerador.wGrupo("impostoDevol", v4 ? "U50" : NivelTXT("U50", "UA"));
  Gerador.wCampo(tcDe2, "U51", "pDevol", 1, 5, 1, item.pDevol, "Percentual da Mercadoria Devolvida");
  // This IPI element belongs to impostoDevol and is unrelated to the group written by GerarIPI.
  Gerador.wGrupo("IPI", v4 ? "U60" : "");
  // Before 4.00, opening the inner group must not start a new TXT record, so the level goes back
  // to that of impostoDevol and vIPIDevol stays with pDevol. In 4.00 the inner group has its own
  // record, U60.
  if (!v4) RestaurarNivelTXT(NivelTXT("U50", "UA"));
  Gerador.wCampo(tcDe2, "U61", "vIPIDevol", 1, 15, 1, item.vIPIDevol, "Valor do IPI Devolvido");
  Gerador.wGrupo("/IPI");
  Gerador.wGrupo("/impostoDevol");
}

}  // namespace nfe
