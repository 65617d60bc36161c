// The CF-e extract on the banded report: the page model through the recording printer seam, and real PDF
// and HTML files read back with poppler and zbar.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dfe/dfe_util.h"
#include "sat/extrato_fixture.h"
#include "sat/sat_extrato_fortes.h"
#include "support/file_bytes.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

namespace {

namespace fs = std::filesystem;

// Checks the banded extract from two sides. Layout tests print without a file filter while a
// recorder stands in for the printer, then look up bands and items by name in the captured pages.
// Output tests choose PDF or HTML and read the written file back: its texts, and for the PDF also
// page width and barcodes. The fixture supplies the sale, the cancellation and a temporary output
// folder, and starts with the preview and the side QR code off.
bool TemItem(const report::TPreparedReport& r, const std::string& nome) {
  for (const report::TPreparedPage& p : r.Pages)
    for (const report::TPlacedBand& b : p.Bands)
      for (const report::TPlacedItem& i : b.Items)
        if (i.Name == nome) return true;
  return false;
}

// Joins with line breaks the text of the items that carry this name, in page and band order. Items
// of other kinds are ignored, so an empty result can also mean that the name belongs to an image
// or a shape.
std::string TextoItem(const report::TPreparedReport& r, const std::string& nome) {
  std::string texto;
  for (const report::TPreparedPage& p : r.Pages)
    for (const report::TPlacedBand& b : p.Bands)
      for (const report::TPlacedItem& i : b.Items)
        if (i.Name == nome && i.Kind == report::TItemKind::Text) texto += (texto.empty() ? "" : "\n") + i.Text;
  return texto;
}

bool TemBanda(const report::TPreparedReport& r, const std::string& nome) {
  for (const report::TPreparedPage& p : r.Pages)
    if (p.FindBand(nome)) return true;
  return false;
}

// Text extracted from a PDF breaks where the layout wraps; line and page breaks become spaces so
// that a phrase can still be found whole.
std::string SemQuebras(std::string texto) {
  std::string limpo;
  for (char c : texto) limpo += (c == '\n' || c == '\f') ? ' ' : c;
  return limpo;
}

class ExtratoFortesTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    extratoteste::VendaProducao(venda);
    extratoteste::Cancelamento(cancelamento);
    extrato.SetPathPDF(pasta.Path().string());
    // With the preview off and no file filter, the pages go to the printer, where the recorder
    // picks them up.
    extrato.MostraPreview = false;
    extrato.ImprimeQRCodeLateral = false;
  }
  // The pages the printer seam received.
  report::TPreparedReport Impresso(int layout = 0) {
    // Has to exist before the print call, and lasts for this one call, so its list starts empty.
    testsupport::TRecordingReportSeams seams;
    extrato.Filtro = fiNenhum;
    if (layout == 0) extrato.ImprimirExtrato(&venda);
    if (layout == 1) extrato.ImprimirExtratoResumido(&venda);
    if (layout == 2) extrato.ImprimirExtratoCancelamento(&venda, &cancelamento);
    // Not a fatal check, as those cannot be used in a function that returns a value; the next line
    // therefore guards the index itself.
    EXPECT_EQ(seams.Prints.size(), 1u);
    return seams.Prints.empty() ? report::TPreparedReport() : seams.Prints[0].Pages;
  }
  // The default file name is a prefix plus the formatted access key, with its spaces turned into
  // underscores.
  std::string NomeEsperado(const std::string& prefixo, const std::string& chave, const std::string& extensao) {
    return (pasta.Path() / (prefixo + SubstituirTexto(FormatarChaveAcesso(chave), " ", "_") + extensao)).string();
  }
  testsupport::TempDir pasta;
  TDAZoSATExtratoFortes extrato;
  cfe::TCFe venda;
  cfecanc::TCFeCanc cancelamento;
};

TEST_F(ExtratoFortesTeste, PDFDaVendaComTextosLarguraECodigos) {
  extrato.Filtro = fiPDF;
  extrato.ImprimirExtrato(&venda);
  const std::string arquivo = NomeEsperado("CFe-", venda.infCFe.ID, ".pdf");
  EXPECT_EQ(extrato.ArquivoPDF(), arquivo);
  ASSERT_TRUE(fs::exists(arquivo));

  // 80 mm are 226.77 points.
  std::istringstream info(testsupport::PdfInfo(arquivo));
  double largura = 0;
  // "Page size:" has ten characters. What follows is width x height, and stod stops after the
  // first number. If the line is missing, the width stays 0 and the check below fails.
  for (std::string l; std::getline(info, l);)
    if (l.rfind("Page size:", 0) == 0) largura = std::stod(l.substr(10));
  EXPECT_NEAR(largura, 226.77, 0.5);

  const std::string texto = SemQuebras(testsupport::PdfText(arquivo));
  for (const char* trecho : {"EXTRATO N° 000123 do CUPOM FISCAL ELETRÔNICO - SAT", "TOTAL R$", "Dinheiro",
                             "Cartão de Crédito", "Troco R$", "OBSERVAÇÕES DO CONTRIBUINTE", "Obrigado",
                             "Mercado Bom Preco Ltda", "CPF/CNPJ Consumidor: 111.444.777-35"})
    EXPECT_NE(texto.find(trecho), std::string::npos) << trecho << "\n" << texto;

  std::vector<std::string> simbolos = testsupport::DecodeSymbols(arquivo);
  // Decoded symbols may start with a UTF-8 byte order mark; its three bytes are removed before
  // comparing.
  for (std::string& s : simbolos)
    if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  // The expected QR text is built from the sale by the extract's shared function, so the code on
  // the page must agree with the document field by field.
  const std::string qr = TDAZoSATExtratoClass::CalcularConteudoQRCode(
      venda.infCFe.ID, venda.ide.DataHora(), venda.Total.vCFe.ToDouble(), venda.Dest.CNPJCPF,
      venda.ide.assinaturaQRCODE);
  auto tem = [&](const std::string& s) { return std::find(simbolos.begin(), simbolos.end(), s) != simbolos.end(); };
  EXPECT_TRUE(tem(qr)) << simbolos.size();
  // As on the receipt printer, the 44-digit key is split into two barcodes of 22 digits.
  EXPECT_TRUE(tem(venda.infCFe.ID.substr(0, 22)));
  EXPECT_TRUE(tem(venda.infCFe.ID.substr(22)));
}

TEST_F(ExtratoFortesTeste, CancelamentoNumeradoSemZerosEmPDF) {
  extrato.Filtro = fiPDF;
  extrato.ImprimirExtratoCancelamento(&venda, &cancelamento);
  // The name takes the cancellation's own key, not that of the sale it cancels.
  const std::string arquivo = NomeEsperado("CFeCan-", cancelamento.infCFe.ID, ".pdf");
  EXPECT_EQ(extrato.ArquivoPDF(), arquivo);
  const std::string texto = SemQuebras(testsupport::PdfText(arquivo));
  // The cancellation's number is shown as 124, while the sale's extract keeps its zeros in 000123.
  EXPECT_NE(texto.find("EXTRATO N° 124 do CUPOM FISCAL ELETRÔNICO - SAT"), std::string::npos) << texto;
  EXPECT_NE(texto.find("CANCELAMENTO"), std::string::npos);
  EXPECT_NE(texto.find("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO"), std::string::npos);
  EXPECT_NE(texto.find("85,93"), std::string::npos);
}

TEST_F(ExtratoFortesTeste, ResumoSemItensLegendaNemAsterisco) {
  // The full layout is checked first: it proves that the names exist, so their absence from the
  // summary means something.
  const report::TPreparedReport completo = Impresso(0);
  EXPECT_TRUE(TemBanda(completo, "rlbDetItem"));
  EXPECT_TRUE(TemBanda(completo, "rlbLegenda"));
  EXPECT_TRUE(TemItem(completo, "lTitLei12743"));
  const report::TPreparedReport resumo = Impresso(1);
  EXPECT_FALSE(TemBanda(resumo, "rlbDetItem"));
  EXPECT_FALSE(TemBanda(resumo, "rlbLegenda"));
  EXPECT_FALSE(TemItem(resumo, "lTitLei12743"));
  for (const char* banda : {"rlbNumExtrato", "rlbConsumidor", "rlbTotal", "rlbPagamento", "rlbObsFisco",
                            "rlObsContrib", "rlbRodape"})
    EXPECT_TRUE(TemBanda(resumo, banda)) << banda;
}

TEST_F(ExtratoFortesTeste, QRCodeLateralLevaOConsumidor) {
  extrato.ImprimeQRCodeLateral = true;
  const report::TPreparedReport r = Impresso();
  // With the QR code at the side, the consumer and the SAT number move next to it, and their
  // stacked places must disappear or the data would be printed twice.
  EXPECT_FALSE(TemBanda(r, "rlbConsumidor"));
  EXPECT_EQ(TextoItem(r, "mConsumidorLateral"), "111.444.777-35 - Maria da Silva");
  EXPECT_FALSE(TemItem(r, "lNumSAT"));
  EXPECT_TRUE(TemItem(r, "lNumSATLateral"));

  // The same extract object switches back, which shows that nothing of the side layout is left
  // over.
  extrato.ImprimeQRCodeLateral = false;
  const report::TPreparedReport empilhado = Impresso();
  EXPECT_TRUE(TemBanda(empilhado, "rlbConsumidor"));
  EXPECT_EQ(TextoItem(empilhado, "lNumSAT"), "900.004.019");
  EXPECT_FALSE(TemItem(empilhado, "mConsumidorLateral"));
}

TEST_F(ExtratoFortesTeste, EmitenteSemIEIMEEspacoFinal) {
  // With both registrations empty, their labels go too, and the line ends right after the CNPJ.
  venda.Emit.IE.clear();
  venda.Emit.IM.clear();
  const report::TPreparedReport r = Impresso();
  EXPECT_EQ(TextoItem(r, "lEmitCNPJ_IE_IM"), "CNPJ:14200166000166");
  EXPECT_FALSE(TemItem(r, "pEspacoFinal"));
  // A roll: the page ends with the extract.
  EXPECT_LT(r.Pages[0].Height, report::MmToPixels(300));
  extrato.EspacoFinal = 40;
  const report::TPreparedReport comEspaco = Impresso();
  EXPECT_TRUE(TemItem(comEspaco, "pEspacoFinal"));
  // The extra space is added to the footer band, unit for unit: 40 requested, 40 more in height.
  EXPECT_EQ(comEspaco.Pages[0].FindBand("rlbRodape")->Rect.Height, r.Pages[0].FindBand("rlbRodape")->Rect.Height + 40);
}

TEST_F(ExtratoFortesTeste, LogoQueNaoCarregaUsaAImagemGuardada) {
  // A logo file that does not exist raises no error; the extract just goes without an image.
  extrato.Logo = (pasta.Path() / "nao_existe.png").string();
  EXPECT_FALSE(TemItem(Impresso(), "imgLogo"));
  // The stored picture is the fallback and is used while the path above still fails to load.
  extrato.SetPictureLogo(report::TBitmap(20, 10));
  EXPECT_TRUE(TemItem(Impresso(), "imgLogo"));
  // Hiding the logo wins over having a picture to show.
  extrato.LogoVisible = false;
  EXPECT_FALSE(TemItem(Impresso(), "imgLogo"));
}

TEST_F(ExtratoFortesTeste, HTMLComOsTextos) {
  extrato.Filtro = fiHTML;
  extrato.ImprimirExtrato(&venda);
  const std::string arquivo = NomeEsperado("CFe-", venda.infCFe.ID, ".html");
  // Despite its name, this property also reports the HTML file.
  EXPECT_EQ(extrato.ArquivoPDF(), arquivo);
  const std::string html = ReadFileBytes(arquivo);
  EXPECT_NE(html.find("EXTRATO N° 000123 do CUPOM FISCAL ELETRÔNICO - SAT"), std::string::npos);
  // Images are embedded in the page as data, so the HTML needs no files beside it.
  EXPECT_NE(html.find("data:image/bmp;base64,"), std::string::npos);
}

TEST_F(ExtratoFortesTeste, NomeDocumentoEPreparacaoQueFalha) {
  extrato.Filtro = fiPDF;
  // A name set by the caller replaces the one built from the key; the extension still comes from
  // the filter.
  extrato.SetNomeDocumento("meu_extrato");
  extrato.ImprimirExtrato(&venda);
  EXPECT_EQ(extrato.ArquivoPDF(), (pasta.Path() / "meu_extrato.pdf").string());
  EXPECT_TRUE(fs::exists(extrato.ArquivoPDF()));

  // A key that Code 128 C cannot carry fails the layout: nothing written, the last name kept.
  const std::string anterior = extrato.ArquivoPDF();
  // The file from the successful run is removed, so one found afterwards could come only from the
  // failing run.
  fs::remove(anterior);
  venda.infCFe.ID = "CHAVE-INVALIDA";
  EXPECT_THROW(extrato.ImprimirExtrato(&venda), Exception);
  EXPECT_EQ(extrato.ArquivoPDF(), anterior);
  EXPECT_FALSE(fs::exists(anterior));
}

TEST_F(ExtratoFortesTeste, PreviewEImpressoraComCopias) {
  // In place before the first print, so that neither the printer job nor the preview leaves the
  // test.
  testsupport::TRecordingReportSeams seams;
  extrato.Impressora = "Caixa1";
  extrato.SetNumCopias(2);
  extrato.ImprimirExtrato(&venda);
  ASSERT_EQ(seams.Prints.size(), 1u);
  EXPECT_EQ(seams.Prints[0].Job.PrinterName, "Caixa1");
  EXPECT_EQ(seams.Prints[0].Job.Copies, 2);
  // The same call now goes to the preview, so a single entry is expected there.
  extrato.MostraPreview = true;
  extrato.ImprimirExtrato(&venda);
  EXPECT_EQ(seams.Previews.size(), 1u);
}

}  // namespace
