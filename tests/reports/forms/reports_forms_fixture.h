#pragma once
// The report windows over the whole schema in an MDI main window: the clock fixed in March 2024, the company
// record of the header, the program folder redirected, the recording preview, and the pages read back from a
// PDF written by the engine.
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "exportacoes_lidas.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/rtl/app_paths.h"
#include "platform/ui/data_grid.h"
#include "support/escolha_na_lista.h"
#include "support/mdi_forms_test.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "support/temp_dir.h"

class RelatoriosFormsTest : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    SetNowSource([] { return EncodeDateTime(2024, 3, 15, 9, 30, 0); });
    SetApplicationFolder(pasta.Path().string());
    DadosEmpresa.RazaoSocial = "LOJA D'OESTE LTDA";
    DadosEmpresa.Numero = "120";
    DadosEmpresa.Cidade = "FORTALEZA";
    DadosEmpresa.UF = "CE";
    DadosEmpresa.Tel = "8532221100";
    DadosEmpresa.Email = "loja@exemplo.com.br";
  }

  // The text of the last preview's pages as pdftotext reads the PDF that the engine writes of them.
  std::string TextoDaVisualizacao(bool layout = false) {
    if (seams.Previews.empty()) return "<no preview>";
    const std::string arquivo = (pasta / "visualizado.pdf").string();
    report::WritePdfFile(seams.Previews.back().Pages, {}, arquivo);
    return testsupport::PdfText(arquivo, layout);
  }
  std::string ArquivoDaVisualizacao() {
    const std::string arquivo = (pasta / "visualizado.pdf").string();
    report::WritePdfFile(seams.Previews.back().Pages, {}, arquivo);
    return arquivo;
  }

  static void Contem(const std::string& texto, std::initializer_list<const char*> esperados) {
    for (const char* e : esperados) EXPECT_NE(texto.find(e), std::string::npos) << e << "\n" << texto;
  }
  // The texts of one control over the bands of that name, on every page of the last preview.
  std::vector<std::string> Textos(const std::string& banda, const std::string& controle) const {
    std::vector<std::string> v;
    for (const report::TPreparedPage& p : seams.Previews.back().Pages.Pages)
      for (const report::TPlacedBand& b : p.Bands)
        if (b.Name == banda)
          if (const report::TPlacedItem* i = b.FindItem(controle)) v.push_back(i->Text);
    return v;
  }
  // Every text line of one control (a memo's lines) over the bands of that name, on every page of the last preview.
  std::vector<std::string> Linhas(const std::string& banda, const std::string& controle) const {
    std::vector<std::string> v;
    for (const report::TPreparedPage& p : seams.Previews.back().Pages.Pages)
      for (const report::TPlacedBand& b : p.Bands)
        if (b.Name == banda)
          for (const report::TPlacedItem& i : b.Items)
            if (i.Kind == report::TItemKind::Text && i.Name == controle) v.push_back(i.Text);
    return v;
  }
  // Each export of the last preview, read back, has every row of `linhas`: one row holding all its texts.
  void ConfereExportacoes(const std::vector<std::vector<std::string>>& linhas) {
    ASSERT_FALSE(seams.Previews.empty());
    for (const report::TExportFilter& f : report::ExportFilters()) {
      SCOPED_TRACE(f.Extension);
      const std::string arquivo = (pasta / (std::string("exportado") + f.Extension)).string();
      report::ExportToFile(seams.Previews.back().Pages, f.Format, "Relatorio", arquivo);
      const exportacoes::TLinhas lidas = exportacoes::LerExportacao(f.Format, arquivo);
      for (const std::vector<std::string>& esperada : linhas) {
        bool achou = false;
        for (const auto& lida : lidas) {
          bool todas = true;
          for (const std::string& t : esperada) todas = todas && exportacoes::Contem(f.Format, lida, t);
          achou = achou || todas;
        }
        std::string juntos;
        for (const std::string& t : esperada) juntos += t + " | ";
        EXPECT_TRUE(achou) << juntos << "\n" << exportacoes::Ler(arquivo).substr(0, 4000);
      }
    }
  }

  // The last message box as "text|caption|flags".
  std::string Aviso() const {
    const auto m = dialogs.CallsOf(TDialogCallKind::Mensagem);
    return m.empty() ? "<none>" : m.back().Texto + "|" + m.back().Titulo + "|" + std::to_string(m.back().Flags);
  }

  // Confirms the lookup's row whose first column is `escolher` after typing `digitado` (Cancel when empty).
  void NaBusca(const std::string& digitado, const std::string& escolher) {
    testsupport::ResponderLista({digitado, escolher, true}, busca);
  }

  testsupport::TempDir pasta;
  testsupport::TRecordingReportSeams seams;
  // What the last lookup answered by NaBusca showed.
  std::shared_ptr<testsupport::TListaVista> busca = std::make_shared<testsupport::TListaVista>();
  const std::string& tituloBusca = busca->titulo;
};
