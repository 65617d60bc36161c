/*
 * Holds the part of a DANFE report component that does not depend on a drawing engine. It keeps a
 * two-way link with the TDAZoNFe component, which supplies the notes and the path settings, and
 * turns fields of a note into the text that layouts print, steered by the component's options. The
 * print operations here only throw, except the cancelled print, which wraps ImprimirDANFE in a
 * temporary flag. Several text helpers end or begin with a separator so that callers can simply
 * concatenate their results.
 */
#include "printing/dfe_danfe_report.h"

#include "dfe/document_format.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

TDAZoDFeDANFeReport::TDAZoDFeDANFeReport() = default;

TDAZoDFeDANFeReport::~TDAZoDFeDANFeReport() = default;

void TDAZoDFeDANFeReport::SetDAZoNFe(TDAZoComponent* AValue) {
  // Null passes the check on purpose: it is how the link is removed. The cast below is sound only
  // because any other type has been rejected here.
  if (AValue && !dynamic_cast<TDAZoNFe*>(AValue))
    throw EDAZoNFeException("DAZoDANFE.NFE deve ser do tipo TDAZoNFe");
  SetDAZoNFe(static_cast<TDAZoNFe*>(AValue));
}

// Keeps both ends of the link in step. The new pointer is stored before AValue->SetDANFE, so if
// that call comes back here with the same component, the first line returns at once instead of
// looping. The old component is unlinked only if it still points to this report, which spares a
// link it has since made to another one.
void TDAZoDFeDANFeReport::SetDAZoNFe(TDAZoNFe* AValue) {
  if (AValue == FDAZoNFe) return;
  TDAZoNFe* anterior = FDAZoNFe;
  if (anterior) RemoveFreeNotification(anterior);
  FDAZoNFe = AValue;
  if (anterior && anterior->DANFE() == this) anterior->SetDANFE(nullptr);
  if (AValue) {
    FreeNotification(AValue);
    AValue->SetDANFE(this);
  }
}

void TDAZoDFeDANFeReport::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoDFeReport::Notification(AComponent, Operation);
  // The dying component is compared by address only.
  if (Operation == TOperation::opRemove && FDAZoNFe && AComponent == static_cast<TDAZoComponent*>(FDAZoNFe))
    FDAZoNFe = nullptr;
}

void TDAZoDFeDANFeReport::SetTipoDANFE(TfscTipoImpressao AValue) {
  if (AValue != FTipoDANFE) FTipoDANFE = AValue;
}

// Always throws, so the operations below need no result or cleanup after calling it.
void TDAZoDFeDANFeReport::NaoImplementado(const std::string& AOperacao) const {
  throw EDAZoNFeException(AOperacao + " não implementado em: " + ClassName());
}

void TDAZoDFeDANFeReport::ImprimirDANFE(const TNFe*) { NaoImplementado("ImprimirDANFE"); }

// Cancelada is true just while ImprimirDANFE runs, for layouts to read. It is reset on the
// exception path too, before rethrowing, so a failed print does not mark the next note as
// cancelled. Afterwards it is false whatever it held before.
void TDAZoDFeDANFeReport::ImprimirDANFECancelado(const TNFe* ANFe) {
  Cancelada = true;
  try {
    ImprimirDANFE(ANFe);
  } catch (...) {
    Cancelada = false;
    throw;
  }
  Cancelada = false;
}

void TDAZoDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) { NaoImplementado("ImprimirDANFEResumido"); }
void TDAZoDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) { NaoImplementado("ImprimirDANFEPDF"); }
void TDAZoDFeDANFeReport::ImprimirDANFEPDF(std::ostream&, const TNFe*) { NaoImplementado("ImprimirDANFEPDF"); }
void TDAZoDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) { NaoImplementado("ImprimirDANFEResumidoPDF"); }
void TDAZoDFeDANFeReport::ImprimirDANFEResumidoPDF(std::ostream&, const TNFe*) {
  NaoImplementado("ImprimirDANFEResumidoPDF");
}
void TDAZoDFeDANFeReport::ImprimirEVENTO(const TNFe*) { NaoImplementado("ImprimirEVENTO"); }
void TDAZoDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) { NaoImplementado("ImprimirEVENTOPDF"); }
void TDAZoDFeDANFeReport::ImprimirEVENTOPDF(std::ostream&, const TNFe*) { NaoImplementado("ImprimirEVENTOPDF"); }
void TDAZoDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) { NaoImplementado("ImprimirINUTILIZACAO"); }
void TDAZoDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) { NaoImplementado("ImprimirINUTILIZACAOPDF"); }
void TDAZoDFeDANFeReport::ImprimirINUTILIZACAOPDF(std::ostream&, const TNFe*) {
  NaoImplementado("ImprimirINUTILIZACAOPDF");
}

// Returns the path unchanged when no component is linked or no note is loaded. Otherwise the first
// note alone supplies the issuer, date and model, even if several are loaded.
std::string TDAZoDFeDANFeReport::AplicarSeparadorPathPDF(const std::string& APath) const {
  if (!FDAZoNFe || FDAZoNFe->NotasFiscais().Count() == 0) return APath;
  const TNFe& nota = FDAZoNFe->NotasFiscais().Items(0).NFe();
  auto& arquivos = FDAZoNFe->Configuracoes().Arquivos();
  const TDateTime data = arquivos.EmissaoPathNFe ? nota.Ide.dEmi : Now();
  std::string literal;
  if (arquivos.AdicionarLiteral) {
    // Model 0 means the note does not state one, so the component's configured name is used; 65
    // gives "NFCe" and any other value "NFe". Without AdicionarLiteral the literal stays empty.
    if (nota.Ide.modelo == 0)
      literal = FDAZoNFe->GetNomeModeloDFe();
    else
      literal = nota.Ide.modelo == 65 ? "NFCe" : "NFe";
  }
  return arquivos.GetPath(APath, literal, nota.Emit.CNPJCPF, nota.Emit.IE, data, literal);
}

std::string TDAZoDFeDANFeReport::SeparadorDetalhamentos() const {
  return QuebraLinhaEmDetalhamentos ? "\r\n" : " - ";
}

std::string TDAZoDFeDANFeReport::ManterCodigo(const std::string& scEAN, const std::string& scProd) const {
  const std::string ean = Trim(scEAN);
  // "SEM GTIN" is the standard filler for products without a bar code, so it counts as no EAN and
  // the product's own code is printed.
  if (ImprimeCodigoEan && !ean.empty() && ean != "SEM GTIN") return ean;
  return Trim(scProd);
}

std::string TDAZoDFeDANFeReport::ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const {
  return ImprimeNomeFantasia && !sXFant.empty() ? sXFant : sXNome;
}

// Commercial unit first, taxable unit on a second line: "CX" and "UN" give two lines.
// ManterQuantidades and ManterValoresUnitarios use the same order, so the three columns can be
// read across.
std::string TDAZoDFeDANFeReport::ManterUnidades(const std::string& sUCom, const std::string& sUTrib) const {
  std::string resultado = Trim(sUCom);
  const std::string tributavel = Trim(sUTrib);
  if (!tributavel.empty()) resultado += "\r\n" + tributavel;
  return resultado;
}

std::string TDAZoDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
  std::string resultado = FormatarQuantidade(dQCom, true);
  if (dQTrib > 0) resultado += "\r\n" + FormatarQuantidade(dQTrib, true);
  return resultado;
}

std::string TDAZoDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  std::string resultado = FormatarValorUnitario(dVCom);
  if (dVTrib > 0) resultado += "\r\n" + FormatarValorUnitario(dVTrib);
  return resultado;
}

std::string TDAZoDFeDANFeReport::ManterInfAdFisco(const TNFe& ANFe) const {
  const std::string& fisco = ANFe.InfAdic.infAdFisco;
  if (fisco.empty()) return "";
  // A separator is added only when complementary text will follow and the field does not already
  // end in one. The empty case has returned above, which back() requires.
  if (!ANFe.InfAdic.infCpl.empty() && fisco.back() != ';') return fisco + "; ";
  return fisco;
}

std::string TDAZoDFeDANFeReport::TrataDocumento(const std::string& sCNPJCPF) const {
  if (sCNPJCPF.empty()) return "";
  // The length test expects bare digits, 14 for a CNPJ. A CPF with its punctuation is also 14
  // characters long and would be labelled as CNPJ.
  return (sCNPJCPF.size() == 14 ? " CNPJ: " : " CPF: ") + FormatarCNPJouCPF(sCNPJCPF);
}

// Gives text only when the option places it in the description and the index is valid. The leading
// separator lets ManterXProd append it directly: with " - ", "A;B" becomes " - A - B". Blank text
// yields nothing, so no stray separator is left.
std::string TDAZoDFeDANFeReport::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  if (ExibeInforAdicProduto != infDescricao || inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  std::string texto = SubstituirTexto(Trim(aNFE.Det.Items(inItem)->infAdProd), ";", SeparadorDetalhamentos());
  if (!texto.empty()) texto = SeparadorDetalhamentos() + texto;
  return texto;
}

std::string TDAZoDFeDANFeReport::ManterInfCompl(const TNFe& ANFe) const { return ANFe.InfAdic.infCpl; }

namespace {

// Two entries come out as "A: 1;B: 2; ". The closing "; " separates them from whatever the caller
// appends, and an empty list gives an empty string without it.
std::string JuntarObservacoes(const TColecao<TObservacao>& observacoes) {
  if (observacoes.Count() == 0) return "";
  std::string resultado;
  for (int i = 0; i < observacoes.Count(); ++i) {
    if (i > 0) resultado += ";";
    resultado += observacoes.Items(i)->xCampo + ": " + observacoes.Items(i)->xTexto;
  }
  return resultado + "; ";
}

}  // namespace

std::string TDAZoDFeDANFeReport::ManterInfContr(const TNFe& ANFe) const {
  return ImprimeInfContr ? JuntarObservacoes(ANFe.InfAdic.obsCont) : "";
}

std::string TDAZoDFeDANFeReport::ManterObsFisco(const TNFe& ANFe) const {
  return JuntarObservacoes(ANFe.InfAdic.obsFisco);
}

std::string TDAZoDFeDANFeReport::ManterProcreferenciado(const TNFe& ANFe) const {
  const auto& processos = ANFe.InfAdic.procRef;
  if (processos.Count() == 0) return "";
  std::string resultado;
  for (int i = 0; i < processos.Count(); ++i) {
    if (i > 0) resultado += ";";
    resultado += "PROCESSO OU ATO CONCESSÓRIO Nº: " + processos.Items(i)->nProc + " - ORIGEM: " +
                 IndicadorProcessoParaDescricao(processos.Items(i)->indProc);
  }
  return resultado + "; ";
}

std::string TDAZoDFeDANFeReport::ManterVprod(double dVProd, double dvDesc) const {
  // With the option on, 100 less a discount of 10 prints as 90; otherwise the gross value is kept.
  return FormatarFloatBR(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd);
}

std::string TDAZoDFeDANFeReport::ManterCst(TfscCRT ACRT, TfscCSOSNIcms ACSOSN, TfscCSTIcms ACST) const {
  return ACRT == crtSimplesNacional ? CSOSNIcmsParaStr(ACSOSN) : CSTIcmsParaStr(ACST);
}

std::string TDAZoDFeDANFeReport::ManterdvTotTrib(double ADVTotTrib) const {
  // A hidden total prints as zero rather than blank, so the result is always a number.
  return ExibeTotalTributosItem ? FormatarFloatBR(ADVTotTrib) : "0,00";
}

std::string TDAZoDFeDANFeReport::ManterXProd(const TNFe& aNFE, int inItem) const {
  // This check has to come before the item is fetched; the one inside ManterinfAdProd would be too
  // late to protect the access to Prod.
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  return aNFE.Det.Items(inItem)->Prod.xProd + ManterinfAdProd(aNFE, inItem);
}

}  // namespace nfe
