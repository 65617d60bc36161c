/*
 * Checks the reprint question and the exchange coupon that goes through a print spooler. The
 * question is answered from a timer, since the call blocks until a button is clicked. The coupon
 * is tested in two ways: printed from a sale, with recording seams catching the prepared pages,
 * and filled directly from plain data and exported as a PDF whose text is read back.
 */
#include "sale/forms/frm_reimprimir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "platform/rtl/app_paths.h"
#include "sale/forms/cupom_troca_spooler.h"
#include "sale/venda.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

TEST(TfrmReimprimirTest, AsksWithFocusOnYesAndAnswersByButton) {
  TFormulariosVendaQt formularios;
  bool focoNoSim = false;
  QString titulo, texto;
  auto responder = [&](bool sim) {
    // Scheduled before the question is asked and run by the dialog's own event loop. The answer is
    // captured by value, because the parameter is gone when the timer fires; the outer variables
    // outlive both calls and are taken by reference.
    QTimer::singleShot(0, [&, sim] {
      auto* frm = dynamic_cast<TfrmReimprimir*>(QApplication::activeModalWidget());
      ASSERT_NE(frm, nullptr);
      titulo = frm->windowTitle();
      texto = frm->lMensagem()->text();
      focoNoSim = frm->focusWidget() == frm->btnSim();
      (sim ? frm->btnSim() : frm->btnNao())->click();
    });
  };
  responder(true);
  EXPECT_TRUE(formularios.PerguntarReimpressao("Deseja continuar a impressão do Comprovante?"));
  EXPECT_EQ(titulo.toStdString(), "Impressão TEF");
  EXPECT_EQ(texto.toStdString(), "Deseja continuar a impressão do Comprovante?");
  EXPECT_TRUE(focoNoSim);
  responder(false);
  EXPECT_FALSE(formularios.PerguntarReimpressao("x"));
}

class CupomTrocaSpooler : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    DadosEmpresa.RazaoSocial = "LOJA MODELO";
    DadosEmpresa.CNPJ = "12345678000195";
    DadosEmpresa.Tel = "8532221111";
  }
  testsupport::TempDir pasta;
};

TEST_F(CupomTrocaSpooler, SpoolerModelsFillTheBandedReport) {
  // Seven days are added to the sale date, so 10/01/2024 prints 17/01/2024 as the last day for an
  // exchange.
  Configurar("TROCA", "QTDEDIAS", "7");
  SetFormulariosVenda(std::make_shared<TFormulariosVendaQt>());
  testsupport::TRecordingReportSeams seams;
  TVenda venda(Conn(), TModoVenda::VendaBalcao);
  venda.NewVenda();
  venda.GetDados().IdVenda = 42;
  venda.GetDados().DtVenda = EncodeDate(2024, 1, 10);
  venda.GetDados().HrVenda = EncodeTime(9, 30, 0);
  // Both printer models have to take the spooler path, so each one adds a recorded print.
  for (int modelo : {2, 6}) {
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(modelo);
    venda.ImprimirTroca();
  }
  ASSERT_EQ(seams.Prints.size(), 2u);
  const report::TPreparedReport& r = seams.Prints[0].Pages;
  ASSERT_EQ(r.Pages.size(), 1u);
  const report::TPreparedPage& p = r.Pages[0];
  // The order of the names is the order of the bands on the page, so moving a band in the report
  // breaks this check.
  EXPECT_EQ(p.BandNames(), (std::vector<std::string>{"bEmpresa", "bRLLabel1", "blTitulo", "bRLLabel2", "blInfoVenda",
                                                     "RLPanel2", "bTexto", "RLPanel3", "blDataHora", "RLPanel4",
                                                     "bBarras", "RLPanel1", "bRLLabel3", "blCaixa"}));
  EXPECT_EQ(p.FindBand("blDataHora")->Text(), "Prazo máximo para a troca: 17/01/2024");
  // The sale number is padded to seven digits. With 14 characters on the left, 29 spaces and 19
  // for date and time, the line is 62 characters wide.
  EXPECT_EQ(p.FindBand("blInfoVenda")->Text(),
            "Venda: 0000042" + std::string(29, ' ') + "10/01/2024 09:30:00");
  EXPECT_NE(p.FindBand("bEmpresa")->Text().find("CNPJ: 12345678000195"), std::string::npos);
  EXPECT_EQ(p.FindBand("blTitulo")->Text(), "CUPOM DE TROCA");
  EXPECT_EQ(p.FindBand("blCaixa")->Text(), "");
  const report::TPlacedItem* barras = p.FindBand("bBarras")->FindItem("bcVenda");
  ASSERT_NE(barras, nullptr);
  EXPECT_FALSE(barras->Modules.empty());
}

TEST(TCupomTrocaSpoolerTest, ThePdfExportOpens) {
  testsupport::TempDir dir;
  TCupomTrocaSpooler cupom;
  TDadosCupomTroca dados;
  dados.Empresa = "LOJA MODELO\nCNPJ: 12345678000195";
  dados.InfoVenda = "Venda: 0000042";
  dados.DataHora = "Prazo máximo para a troca: 17/01/2024";
  dados.CodigoBarras = "42";
  // The report takes its texts from this call, so it comes before the export.
  cupom.Preencher(dados);
  const std::string arquivo = (dir.Path() / "cupom.pdf").string();
  cupom.rlCupomTroca().SaveToPdfFile(arquivo);
  EXPECT_EQ(testsupport::PdfPageCount(arquivo), 1);
  const std::string texto = testsupport::PdfText(arquivo);
  // The title is not part of the data filled in above; it comes from the report's own layout.
  EXPECT_NE(texto.find("CUPOM DE TROCA"), std::string::npos) << texto;
  EXPECT_NE(texto.find("17/01/2024"), std::string::npos) << texto;
}

}  // namespace
