/*
 * Turns notes, events and number voidings into print jobs, previews or PDFs through the banded
 * report engine. The component's methods collect what to print, take the form maker from one
 * shared registry and hand both to the static methods of the base forms. Those create one form per
 * document, give it borrowed pointers to its data and scale it; several documents are chained
 * behind the first form's report, which drives the whole job. Layouts fill their bands when the
 * report runs, so the documents, the component and the forms must stay alive until the output
 * ends.
 */
#include "printing/danfe/danfe_rl.h"

#include <map>
#include <ostream>
#include <sstream>

#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_evento_rl.h"
#include "printing/danfe/danfe_inut_rl.h"
#include "printing/danfe/danfe_rl_paisagem.h"
#include "printing/danfe/danfe_rl_retrato.h"
#include "printing/danfe/danfe_rl_simplificado.h"

namespace nfe {

namespace {

// The form makers in use. A maker is a std::function and may be empty; Exigir turns an empty one
// into an exception when a print asks for it.
struct TLayoutsRegistrados {
  std::map<TLayoutDANFe, TfrlDANFeRL::TFabrica> DANFe;
  TfrlDANFeEventoRL::TFabrica Evento;
  TfrmNFeDAInutRL::TFabrica Inutilizacao;
};

// The registry is a function-local static, so the defaults are in place at its first use, even if
// that is a registration made during static initialization. A later registration replaces the
// default of its kind. The caller gets a reference to the shared object, not a copy.
TLayoutsRegistrados& Layouts() {
  static TLayoutsRegistrados layouts = [] {
    TLayoutsRegistrados padrao;
    padrao.DANFe[TLayoutDANFe::Retrato] = CriarDANFeRLRetrato;
    padrao.DANFe[TLayoutDANFe::Paisagem] = CriarDANFeRLPaisagem;
    padrao.DANFe[TLayoutDANFe::Simplificado] = [] { return std::make_unique<TfrlDANFeRLSimplificado>(); };
    padrao.Evento = [] { return std::make_unique<TfrlDANFeEventoRLRetrato>(); };
    padrao.Inutilizacao = [] { return std::make_unique<TfrmNFeDAInutRLRetrato>(); };
    return padrao;
  }();
  return layouts;
}

// Gives the name shown in the exception for a missing layout. The switch has no default case, so a
// compiler can point out a new layout left without a name; the last return serves values outside
// the enum.
const char* NomeLayout(TLayoutDANFe ALayout) {
  switch (ALayout) {
    case TLayoutDANFe::Retrato: return "retrato";
    case TLayoutDANFe::Paisagem: return "paisagem";
    case TLayoutDANFe::Simplificado: return "simplificado";
  }
  return "";
}

// Returns the maker it was given, by reference, once it is known to be callable. A layout absent
// from the map arrives here as an empty function, because operator[] inserts one, and gives for
// example "Layout do DANFE não disponível: paisagem".
template <class F>
const F& Exigir(const F& AFabrica, const std::string& ANome) {
  if (!AFabrica) throw EDAZoNFeException("Layout do DANFE não disponível: " + ANome);
  return AFabrica;
}

// The page, font and preview every DANFE form starts from.
void IniciarReport(report::TReport& AReport) {
  // These are starting values: the base constructor calls this before the layout's own constructor
  // body runs, so a layout can still change the page, for instance its orientation.
  AReport.Page.SetPaperSize(report::TPaperSize::A4);
  AReport.Page.SetOrientation(report::TOrientation::Portrait);
  AReport.PreviewCaption = "DANFe";
  AReport.ShowProgress = false;
}

// The Creator is replaced only when the identification has one; otherwise the engine's default
// stays. It is read when the form is created, so a later change reaches new forms only.
void IniciarFiltro(TDFePDFFilter& AFiltro) {
  AFiltro.DocumentInfo = report::DefaultPdfDocumentInfo();
  if (!DFeReportIdentificacao().CriadorPDF.empty()) AFiltro.DocumentInfo.Creator = DFeReportIdentificacao().CriadorPDF;
}

// A stream that can be emptied is emptied before the PDF goes in.
void EsvaziarStream(std::ostream& AStream) {
  // Both types need a test of their own, as std::stringstream does not derive from
  // std::ostringstream. Another kind of stream, such as a file stream, keeps its content and
  // receives the PDF at its current position.
  if (auto* texto = dynamic_cast<std::ostringstream*>(&AStream)) {
    texto->str("");
  } else if (auto* ambos = dynamic_cast<std::stringstream*>(&AStream)) {
    ambos->str("");
  }
  // Resets the error flags, not the content; with a failure flag left over from earlier use the
  // stream would refuse the PDF.
  AStream.clear();
}

// The chained job's pages written as one PDF through the head report.
void GravarPDF(report::TReport& ACabeca, const TDFePDFFilter& AFiltro, std::ostream* AStream) {
  // The document information goes from the filter to the report before saving, so changes made to
  // the filter after this call have no effect on the PDF.
  ACabeca.PdfInfo = AFiltro.DocumentInfo;
  if (AStream) {
    EsvaziarStream(*AStream);
    ACabeca.SaveToPdfStream(*AStream);
  } else {
    // The path comes from the filter, so AjustarFiltroPDF must have run with the file name first.
    ACabeca.SaveToPdfFile(AFiltro.FileName);
  }
}

// Links each report after the last of the chain.
void Encadear(report::TReport& ACabeca, report::TReport& AProximo) {
  // The links are plain pointers and own nothing. With A linked to B, adding C sets B's
  // NextReport. A report may be added just once: linking the last report to itself would make this
  // walk endless.
  report::TReport* fim = &ACabeca;
  while (fim->NextReport) fim = fim->NextReport;
  fim->NextReport = &AProximo;
}

// Compares digits only, because the note's ID may carry the "NFe" prefix while the event's chNFe
// is the bare key.
bool MesmaChave(const TNFe& ANFe, const TInfEventoCollectionItem& AEvento) {
  return ApenasDigitos(ANFe.infNFe.ID) == ApenasDigitos(AEvento.InfEvento.chNFe);
}

// One form per item, linked to the DANFE, filled by APreencher, scaled, numbered from page 1 and chained
// after the first form's report.
template <class TForm, class TItem, class TPreencher>
std::vector<std::unique_ptr<TForm>> CriarEncadeados(const std::function<std::unique_ptr<TForm>()>& AFabrica,
                                                    TDAZoNFeDANFeRL& ADANFe, const std::vector<TItem>& AItens,
                                                    report::TReport TForm::*ARelatorio, TPreencher APreencher) {
  // The unique_ptrs keep each form at a fixed address while the vector grows, which the links
  // between reports depend on. The caller must hold the returned vector until the job is finished.
  std::vector<std::unique_ptr<TForm>> forms;
  for (const TItem& item : AItens) {
    auto form = AFabrica();
    form->fpDANFe = &ADANFe;
    APreencher(*form, item);
    // The pointer to member picks the report inside the form, RLNFe for notes and RLEvento for
    // events, so one template serves both.
    report::TReport& relatorio = (*form).*ARelatorio;
    AjustarEscalaDANFe(relatorio, ADANFe);
    // Without the restart the pages of the second document would continue the numbering of the
    // first.
    relatorio.RestartPageNumbers = true;
    // The first form becomes the head and has nothing before it to be linked to.
    if (!forms.empty()) Encadear((*forms.front()).*ARelatorio, relatorio);
    forms.push_back(std::move(form));
  }
  return forms;
}

// The print settings and the PDF output of a head report, with the note's document information when there is
// a note; then the pages go to the file or the stream.
void SalvarCabecaPDF(report::TReport& ACabeca, TDFePDFFilter& AFiltro, TDAZoNFeDANFeRL& ADANFe,
                     const std::string* AFile, std::ostream* AStream, const TNFe* ANFe, const std::string& ATitulo) {
  // Applied to the head alone, since it is the report that is saved; the scale was already set on
  // every form when the chain was built.
  TDFeReportFortes::AjustarReport(ACabeca, ADANFe);
  if (AFile)
    TDFeReportFortes::AjustarFiltroPDF(AFiltro, ADANFe, *AFile);
  else
    AFiltro.ShowProgress = ADANFe.MostraStatus;
  if (ANFe) {
    // Only Title and Keywords are taken over, so the Creator chosen in IniciarFiltro survives.
    // Without a note the filter keeps its defaults.
    const report::TPdfDocumentInfo info = InfoPDFDANFe(*ANFe, ATitulo);
    AFiltro.DocumentInfo.Title = info.Title;
    AFiltro.DocumentInfo.Keywords = info.Keywords;
  }
  // Must stay last, because it copies the filter's information and writes the pages.
  GravarPDF(ACabeca, AFiltro, AStream);
}

}  // namespace

std::string TFonte::NomeFamilia() const {
  switch (Nome) {
    case nfCourierNew: return "Courier New";
    case nfArial: return "Arial";
    case nfTimesNewRoman: break;
  }
  // Reached by nfTimesNewRoman and by values outside the enum, so there is always a usable family
  // name.
  return "Times New Roman";
}

std::string NumeroAgrupado(int nNF) {
  // Number 1234 is padded to "000001234" and cut into "000", "001" and "234", which gives
  // "000.001.234" where the system separates thousands with a point.
  const std::string digitos = InteiroComZeros(nNF, 9);
  const char separador = CopiarFormatoSistema().ThousandSeparator;
  return digitos.substr(0, 3) + separador + digitos.substr(3, 3) + separador + digitos.substr(6, 3);
}

void RegistrarLayoutDANFe(TLayoutDANFe ALayout, TfrlDANFeRL::TFabrica AFabrica) {
  // Replaces the maker already held for this layout. Forms created earlier are not affected.
  Layouts().DANFe[ALayout] = std::move(AFabrica);
}

void RegistrarLayoutEventoDANFe(TfrlDANFeEventoRL::TFabrica AFabrica) { Layouts().Evento = std::move(AFabrica); }

void RegistrarLayoutInutilizacaoDANFe(TfrmNFeDAInutRL::TFabrica AFabrica) {
  Layouts().Inutilizacao = std::move(AFabrica);
}

void AjustarEscalaDANFe(report::TReport& AReport, const TDAZoDFeReport& ADANFe) {
  constexpr double kPixelsPorPolegadaTela = 96;
  // NovaEscala is in pixels per inch: 96 gives a factor of 1, 120 gives 1.25 and 72 gives 0.75.
  // Zero or a negative value leaves the report's scale alone, even with AlterarEscalaPadrao on.
  if (ADANFe.AlterarEscalaPadrao && ADANFe.NovaEscala > 0) AReport.SetScale(ADANFe.NovaEscala / kPixelsPorPolegadaTela);
}


namespace {

// Goes down into panels, because a panel owns controls of its own that the band's list does not
// show. Shapes other than rectangles keep their pen.
void PenasDeUmPixelControles(const report::TControlOwner& ADono) {
  for (const auto& controle : ADono.Controls()) {
    if (auto* forma = dynamic_cast<report::TShape*>(controle.get()); forma && forma->Shape == report::TShape::Rectangle)
      forma->PenWidth = 1;
    if (auto* painel = dynamic_cast<report::TPanel*>(controle.get())) PenasDeUmPixelControles(*painel);
  }
}

}  // namespace

void PenasDeUmPixel(report::TReport& AReport) {
  for (report::TBand* banda : AReport.Bands()) PenasDeUmPixelControles(*banda);
}

// The number appears in both texts in its grouped form. With the title "DANFE - Nota fiscal nº "
// and number 1234, the result is "DANFE - Nota fiscal nº 000.001.234" under a point separator. The
// total becomes a double just for formatting.
report::TPdfDocumentInfo InfoPDFDANFe(const TNFe& ANFe, const std::string& ATitulo) {
  report::TPdfDocumentInfo info;
  const std::string numero = NumeroAgrupado(ANFe.Ide.nNF);
  info.Title = ATitulo + numero;
  info.Keywords = "Número:" + numero + "; Data de emissão: " + FormatarDataBR(ANFe.Ide.dEmi) +
                  "; Destinatário: " + ANFe.Dest.xNome + "; CNPJ: " + ANFe.Dest.CNPJCPF +
                  "; Valor total: " + FormatarFloatBR(ANFe.Total.ICMSTot.vNF.ToDouble());
  return info;
}

// ---- The DANFE's base form ----

TfrlDANFeRL::TfrlDANFeRL() : fpCorDestaqueProdutos(report::ColorRGB(0xE5, 0xE5, 0xE5)) {
  IniciarReport(RLNFe);
  IniciarFiltro(RLPDFFilter1);
}

void TfrlDANFeRL::Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas) {
  if (ANotas.empty()) return;
  // The vector lives to the end of this method, past Preview or Print, so the chained reports are
  // valid for the whole job.
  auto forms = CriarEncadeados(AFabrica, ADANFe, ANotas, &TfrlDANFeRL::RLNFe, [](TfrlDANFeRL& form, const TNFe* nota) {
    form.fpNFe = nota;
    form.fpAuxDiferencaPDF = 0;
  });
  report::TReport& cabeca = forms.front()->RLNFe;
  // The print settings go to the head, which is the report previewed or printed.
  TDFeReportFortes::AjustarReport(cabeca, ADANFe);
  if (ADANFe.MostraPreview) {
    // What the preview's "save" writes says what the last form's filter says.
    cabeca.PdfInfo = forms.back()->RLPDFFilter1.DocumentInfo;
    cabeca.Preview();
  } else {
    cabeca.Print();
  }
}

namespace {

// Shared by both SalvarPDF overloads: exactly one of AFile and AStream is set, and that one
// decides the destination. It differs from printing in the 10 pixels given to fpAuxDiferencaPDF,
// which the layouts use to narrow fields.
void SalvarNotasPDF(const TfrlDANFeRL::TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                    const std::vector<const TNFe*>& ANotas, const std::string* AFile, std::ostream* AStream) {
  if (ANotas.empty()) return;
  auto forms = CriarEncadeados(AFabrica, ADANFe, ANotas, &TfrlDANFeRL::RLNFe, [](TfrlDANFeRL& form, const TNFe* nota) {
    form.fpNFe = nota;
    form.fpAuxDiferencaPDF = 10;
  });
  TfrlDANFeRL& cabeca = *forms.front();
  SalvarCabecaPDF(cabeca.RLNFe, cabeca.RLPDFFilter1, ADANFe, AFile, AStream, ANotas.front(), "DANFE - Nota fiscal nº ");
}

}  // namespace

void TfrlDANFeRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas,
                            const std::string& AFile) {
  SalvarNotasPDF(AFabrica, ADANFe, ANotas, &AFile, nullptr);
}

void TfrlDANFeRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas,
                            std::ostream& AStream) {
  SalvarNotasPDF(AFabrica, ADANFe, ANotas, nullptr, &AStream);
}

// ---- The event's base form ----

TfrlDANFeEventoRL::TfrlDANFeEventoRL() {
  IniciarReport(RLEvento);
  IniciarFiltro(RLPDFFilter1);
}

void TfrlDANFeEventoRL::Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                                 const TInfEventoCollectionItem& FEventoNFe, const TNFe* ANFe) {
  auto form = AFabrica();
  form->fpDANFe = &ADANFe;
  form->fpEventoNFe = &FEventoNFe;
  AjustarEscalaDANFe(form->RLEvento, ADANFe);
  TDFeReportFortes::AjustarReport(form->RLEvento, ADANFe);
  // With no note fpNFe keeps its null default, and the layout must cope with that.
  if (ANFe) form->fpNFe = ANFe;
  if (ADANFe.MostraPreview) {
    form->RLEvento.PdfInfo = form->RLPDFFilter1.DocumentInfo;
    // A PDF saved from the preview is named by the note's key.
    if (ANFe) form->RLEvento.Title = ApenasDigitos(ANFe->infNFe.ID);
    form->RLEvento.Preview();
  } else {
    form->RLEvento.Print();
  }
}

namespace {

// The document information comes from the first event's note. If that event has none, the PDF
// keeps the default title and keywords, even when later events have notes.
void SalvarEventosPDF(const TfrlDANFeEventoRL::TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                      const std::vector<TfrlDANFeEventoRL::TEventoImpresso>& AEventos, const std::string* AFile,
                      std::ostream* AStream) {
  if (AEventos.empty()) return;
  auto forms = CriarEncadeados(AFabrica, ADANFe, AEventos, &TfrlDANFeEventoRL::RLEvento,
                               [](TfrlDANFeEventoRL& form, const TfrlDANFeEventoRL::TEventoImpresso& evento) {
                                 form.fpEventoNFe = evento.Evento;
                                 form.fpNFe = evento.NFe;
                               });
  TfrlDANFeEventoRL& cabeca = *forms.front();
  SalvarCabecaPDF(cabeca.RLEvento, cabeca.RLPDFFilter1, ADANFe, AFile, AStream, AEventos.front().NFe,
                  "Evento - Nota fiscal nº ");
}

}  // namespace

void TfrlDANFeEventoRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                                  const TInfEventoCollectionItem& FEventoNFe, const std::string& AFile,
                                  const TNFe* ANFe) {
  // Wraps the single event in a list of one, so that one event and many take the same path.
  SalvarEventosPDF(AFabrica, ADANFe, {{&FEventoNFe, ANFe}}, &AFile, nullptr);
}

void TfrlDANFeEventoRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                                  const std::vector<TEventoImpresso>& AEventos, std::ostream& AStream) {
  SalvarEventosPDF(AFabrica, ADANFe, AEventos, nullptr, &AStream);
}

void TfrlDANFeEventoRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                                  const std::vector<TEventoImpresso>& AEventos, const std::string& AFile) {
  SalvarEventosPDF(AFabrica, ADANFe, AEventos, &AFile, nullptr);
}

// ---- The voiding's base form ----

TfrmNFeDAInutRL::TfrmNFeDAInutRL() {
  IniciarReport(RLInu);
  IniciarFiltro(RLPDFFilter1);
}

void TfrmNFeDAInutRL::Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe,
                               const TNFe* ANFe) {
  auto form = AFabrica();
  // The three pointers are borrowed and must be set before Preview or Print, when the layout reads
  // them.
  form->fpDANFe = &ADANFe;
  form->fpInutNFe = &AInutNFe;
  form->fpNFe = ANFe;
  AjustarEscalaDANFe(form->RLInu, ADANFe);
  TDFeReportFortes::AjustarReport(form->RLInu, ADANFe);
  if (ADANFe.MostraPreview) {
    form->RLInu.PdfInfo = form->RLPDFFilter1.DocumentInfo;
    form->RLInu.Preview();
  } else {
    form->RLInu.Print();
  }
}

namespace {

// Makes a single form, so nothing is chained. It repeats the steps of SalvarCabecaPDF instead of
// calling it because the keywords here leave out the note's total and the pens must be changed
// before writing.
void SalvarInutilizacaoPDF(const TfrmNFeDAInutRL::TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe,
                           const TinutNFe& AInutNFe, const std::string* AFile, std::ostream* AStream,
                           const TNFe* ANFe) {
  auto form = AFabrica();
  form->fpDANFe = &ADANFe;
  form->fpInutNFe = &AInutNFe;
  form->fpNFe = ANFe;
  AjustarEscalaDANFe(form->RLInu, ADANFe);
  TDFeReportFortes::AjustarReport(form->RLInu, ADANFe);
  if (AFile)
    TDFeReportFortes::AjustarFiltroPDF(form->RLPDFFilter1, ADANFe, *AFile);
  else
    form->RLPDFFilter1.ShowProgress = ADANFe.MostraStatus;
  if (ANFe) {
    const std::string numero = NumeroAgrupado(ANFe->Ide.nNF);
    form->RLPDFFilter1.DocumentInfo.Title = "Inutilização - Nota fiscal nº " + numero;
    form->RLPDFFilter1.DocumentInfo.Keywords = "Número:" + numero + "; Data de emissão: " +
                                               FormatarDataBR(ANFe->Ide.dEmi) + "; Destinatário: " +
                                               ANFe->Dest.xNome + "; CNPJ: " + ANFe->Dest.CNPJCPF;
  }
  // Needs the shapes made by the layout's constructor and must come before GravarPDF. The form
  // serves this PDF alone, so the thicker frames of a paper print are untouched.
  PenasDeUmPixel(form->RLInu);
  GravarPDF(form->RLInu, form->RLPDFFilter1, AStream);
}

}  // namespace

void TfrmNFeDAInutRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe,
                                const std::string& AFile, const TNFe* ANFe) {
  SalvarInutilizacaoPDF(AFabrica, ADANFe, AInutNFe, &AFile, nullptr, ANFe);
}

void TfrmNFeDAInutRL::SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe,
                                std::ostream& AStream, const TNFe* ANFe) {
  SalvarInutilizacaoPDF(AFabrica, ADANFe, AInutNFe, nullptr, &AStream, ANFe);
}

// ---- The component ----

TDAZoNFeDANFeRL::TDAZoNFeDANFeRL() = default;

// A request for true is dropped while the type is tiRetrato and is not remembered: changing to
// tiPaisagem afterwards leaves it false. Set TipoDANFE first, then ExibeEAN.
void TDAZoNFeDANFeRL::SetExibeEAN(bool AValue) { FExibeEAN = TipoDANFE() == tiRetrato ? false : AValue; }

void TDAZoNFeDANFeRL::SetTipoDANFE(TfscTipoImpressao AValue) {
  TDAZoNFeDANFEClass::SetTipoDANFE(AValue);
  if (AValue == tiRetrato) FExibeEAN = false;
}

void TDAZoNFeDANFeRL::SetEspacoEntreProdutos(int AValue) { FEspacoEntreProdutos = AValue < 13 ? 12 : AValue; }

TLayoutDANFe TDAZoNFeDANFeRL::LayoutDANFe() const {
  switch (TipoDANFE()) {
    case tiPaisagem: return TLayoutDANFe::Paisagem;
    case tiSimplificado: return TLayoutDANFe::Simplificado;
    default: return TLayoutDANFe::Retrato;
  }
}

// NomeDocumento is used as given, without suffix or extension, and nothing is inserted between the
// path and the name. Otherwise an ID of "NFe" plus the key, with "-nfe.pdf", gives the path, the
// key's digits and "-nfe.pdf".
std::string TDAZoNFeDANFeRL::NomeArquivoPDF(const std::string& AId, const std::string& ASufixo) const {
  const std::string documento = Trim(NomeDocumento());
  if (!documento.empty()) return PathPDF() + documento;
  return PathPDF() + ApenasDigitos(AId) + ASufixo;
}

// Without a note and without a linked component the list is empty, and the callers return without
// printing. The pointers lead into the component's own list, so it must not change during the
// print.
std::vector<const TNFe*> TDAZoNFeDANFeRL::NotasParaImprimir(const TNFe* ANFe) const {
  std::vector<const TNFe*> notas;
  if (ANFe) {
    notas.push_back(ANFe);
  } else if (DAZoNFe()) {
    const TNotasFiscais& lista = DAZoNFe()->NotasFiscais();
    for (int i = 0; i < lista.Count(); ++i) notas.push_back(&lista.Items(i).NFe());
  }
  return notas;
}

std::vector<TfrlDANFeEventoRL::TEventoImpresso> TDAZoNFeDANFeRL::EventosParaImprimir(const TNFe* ANFe) const {
  std::vector<TfrlDANFeEventoRL::TEventoImpresso> eventos;
  if (!DAZoNFe()) return eventos;
  const TInfEventoCollection& lista = DAZoNFe()->EventoNFe().Evento;
  const TNotasFiscais& notas = DAZoNFe()->NotasFiscais();
  for (int i = 0; i < lista.Count(); ++i) {
    const TInfEventoCollectionItem& evento = *lista.Items(i);
    // A given note is paired with every event, with no comparison of keys. Without one, the inner
    // loop stops at the first loaded note with the event's key; an event that finds none is still
    // kept, with a null note.
    const TNFe* nota = ANFe;
    if (!ANFe) {
      for (int n = 0; n < notas.Count() && !nota; ++n)
        if (MesmaChave(notas.Items(n).NFe(), evento)) nota = &notas.Items(n).NFe();
    }
    eventos.push_back({&evento, nota});
  }
  return eventos;
}

void TDAZoNFeDANFeRL::ImprimirDANFE(const TNFe* ANFe) {
  const auto notas = NotasParaImprimir(ANFe);
  // Leaving here comes before the look-up of the layout, so with nothing to print a missing layout
  // raises no exception.
  if (notas.empty()) return;
  TfrlDANFeRL::Imprimir(Exigir(Layouts().DANFe[LayoutDANFe()], NomeLayout(LayoutDANFe())), *this, notas);
}

void TDAZoNFeDANFeRL::ImprimirDANFECancelado(const TNFe* ANFe) { TDAZoNFeDANFEClass::ImprimirDANFECancelado(ANFe); }

void TDAZoNFeDANFeRL::ImprimirDANFEPDF(const TNFe* ANFe) {
  // Cleared first, so that a return with nothing written does not leave the paths of an earlier
  // call.
  FArquivoPDF.clear();
  const auto notas = NotasParaImprimir(ANFe);
  if (notas.empty()) return;
  const auto& fabrica = Exigir(Layouts().DANFe[LayoutDANFe()], NomeLayout(LayoutDANFe()));
  // With NomeDocumento set, NomeArquivoPDF gives the same path for all notes, and separate files
  // would overwrite one another.
  if (notas.size() > 1 && !Trim(NomeDocumento()).empty()) {
    // One named file holds every note rather than only the last.
    const std::string arquivo = NomeArquivoPDF("", "");
    TfrlDANFeRL::SalvarPDF(fabrica, *this, notas, arquivo);
    FArquivoPDF = arquivo;
    return;
  }
  for (const TNFe* nota : notas) {
    const std::string arquivo = NomeArquivoPDF(nota->infNFe.ID, "-nfe.pdf");
    TfrlDANFeRL::SalvarPDF(fabrica, *this, {nota}, arquivo);
    // The paths are joined by line breaks with none at the end. Each is added after its file was
    // saved, so an exception midway leaves just the finished ones.
    if (!FArquivoPDF.empty()) FArquivoPDF += "\r\n";
    FArquivoPDF += arquivo;
  }
}

void TDAZoNFeDANFeRL::ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) { ImprimirDANFEPDF(&AStream, ANFe); }

void TDAZoNFeDANFeRL::ImprimirDANFEPDF(std::ostream* AStream, const TNFe* ANFe) {
  // Tested before the notes are collected, so a missing stream is reported even when there is
  // nothing to print.
  if (!AStream) throw EDAZoNFeException("AStream precisa estar definido");
  const auto notas = NotasParaImprimir(ANFe);
  if (notas.empty()) return;
  TfrlDANFeRL::SalvarPDF(Exigir(Layouts().DANFe[LayoutDANFe()], NomeLayout(LayoutDANFe())), *this, notas, *AStream);
}

void TDAZoNFeDANFeRL::ImprimirEVENTO(const TNFe* ANFe) {
  const auto eventos = EventosParaImprimir(ANFe);
  if (eventos.empty()) return;
  const auto& fabrica = Exigir(Layouts().Evento, "evento");
  // Each event is a job or preview of its own, unlike the notes, which go out as one chained job.
  for (const auto& evento : eventos) TfrlDANFeEventoRL::Imprimir(fabrica, *this, *evento.Evento, evento.NFe);
}

void TDAZoNFeDANFeRL::ImprimirEVENTOPDF(const TNFe* ANFe) {
  FArquivoPDF.clear();
  const auto eventos = EventosParaImprimir(ANFe);
  if (eventos.empty()) return;
  const auto& fabrica = Exigir(Layouts().Evento, "evento");
  if (eventos.size() > 1 && !Trim(NomeDocumento()).empty()) {
    // One named file holds every event rather than only the last.
    const std::string arquivo = NomeArquivoPDF("", "");
    TfrlDANFeEventoRL::SalvarPDF(fabrica, *this, eventos, arquivo);
    FArquivoPDF = arquivo;
    return;
  }
  for (const auto& evento : eventos) {
    // Named by the event's own id, not the note's key, so several events of one note get different
    // files.
    const std::string arquivo = NomeArquivoPDF(evento.Evento->InfEvento.id, "-procEventoNFe.pdf");
    TfrlDANFeEventoRL::SalvarPDF(fabrica, *this, *evento.Evento, arquivo, evento.NFe);
    if (!FArquivoPDF.empty()) FArquivoPDF += "\r\n";
    FArquivoPDF += arquivo;
  }
}

void TDAZoNFeDANFeRL::ImprimirEVENTOPDF(std::ostream& AStream, const TNFe* ANFe) { ImprimirEVENTOPDF(&AStream, ANFe); }

void TDAZoNFeDANFeRL::ImprimirEVENTOPDF(std::ostream* AStream, const TNFe* ANFe) {
  if (!AStream) throw EDAZoNFeException("AStream precisa estar definido");
  if (!DAZoNFe()) return;
  std::vector<TfrlDANFeEventoRL::TEventoImpresso> eventos;
  const TInfEventoCollection& lista = DAZoNFe()->EventoNFe().Evento;
  // Here at most one event is written: the one of the given note, or the fallback when no notes
  // are loaded.
  if (ANFe || DAZoNFe()->NotasFiscais().Count() == 0) {
    // The one event of the given note's key (none: the first event, with no note).
    const std::string chave = ANFe ? ApenasDigitos(ANFe->infNFe.ID) : "";
    for (int i = 0; i < lista.Count() && eventos.empty(); ++i)
      if (ApenasDigitos(lista.Items(i)->InfEvento.chNFe) == chave) eventos.push_back({lista.Items(i), ANFe});
    // The fallback passes no note even if ANFe was given, because that note's key did not match
    // the event.
    if (eventos.empty() && lista.Count() > 0) eventos.push_back({lista.Items(0), nullptr});
  } else {
    // With notes loaded and none given, all events go into the one PDF, each paired by key where a
    // note matches.
    eventos = EventosParaImprimir(nullptr);
  }
  if (eventos.empty()) return;
  TfrlDANFeEventoRL::SalvarPDF(Exigir(Layouts().Evento, "evento"), *this, eventos, *AStream);
}

void TDAZoNFeDANFeRL::ImprimirINUTILIZACAO(const TNFe* ANFe) {
  if (!DAZoNFe()) return;
  TfrmNFeDAInutRL::Imprimir(Exigir(Layouts().Inutilizacao, "inutilização"), *this, DAZoNFe()->InutNFe(), ANFe);
}

void TDAZoNFeDANFeRL::ImprimirINUTILIZACAOPDF(const TNFe* ANFe) {
  FArquivoPDF.clear();
  if (!DAZoNFe()) return;
  const TinutNFe& inutilizacao = DAZoNFe()->InutNFe();
  // The file is named by the digits of the voiding's ID unless NomeDocumento is set. ANFe has no
  // part in the name; it only adds the emitter's box and the document information.
  FArquivoPDF = NomeArquivoPDF(inutilizacao.ID, "-procInutNFe.pdf");
  TfrmNFeDAInutRL::SalvarPDF(Exigir(Layouts().Inutilizacao, "inutilização"), *this, inutilizacao, FArquivoPDF, ANFe);
}

void TDAZoNFeDANFeRL::ImprimirINUTILIZACAOPDF(std::ostream& AStream, const TNFe* ANFe) {
  ImprimirINUTILIZACAOPDF(&AStream, ANFe);
}

void TDAZoNFeDANFeRL::ImprimirINUTILIZACAOPDF(std::ostream* AStream, const TNFe* ANFe) {
  // The stream is tested before the linked component, so a null stream throws even when there is
  // no component to print from.
  if (!AStream) throw EDAZoNFeException("AStream precisa estar definido");
  if (!DAZoNFe()) return;
  TfrmNFeDAInutRL::SalvarPDF(Exigir(Layouts().Inutilizacao, "inutilização"), *this, DAZoNFe()->InutNFe(), *AStream,
                             ANFe);
}

}  // namespace nfe
