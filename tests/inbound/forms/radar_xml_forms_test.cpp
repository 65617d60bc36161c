// The radar window on the real server: its grid, its colours, its buttons without a row, and the window the menu
// opens on an emitter that is not configured.
// The emitter's header before Qt's, whose emit macro would rewrite a member of the distribution records.
#include "emission/emissor_nfe.h"
#include "inbound/forms/frm_radar_xml.h"

#include <QBrush>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/db/query.h"
#include "support/mdi_forms_test.h"

namespace {

// Seeds nfe_radar and movimentacao directly, so the radar window can be checked without any answer
// from the server. A radar row and a movement are tied only by the access key, which is why both
// helpers take it.
class JanelaRadar : public testsupport::MdiFormsTest {
 protected:
  // Only the key and cSitDFe vary between rows. The fixed value 150.5 is what the grid must show
  // as "150,50", and the issue date lies two days before the database clock.
  void Linha(const std::string& chave, int cSit) {
    db::TQuery q(dm->FDConnection,
                 "INSERT INTO nfe_radar (idNFeRadar, chDFe, CNPJCPF, xNome, IE, dhEmi, vNF, cSitDFe) VALUES "
                 "(getId('nfe_radar'), :chave, '11444777000161', 'FORNECEDOR LTDA', '123', "
                 "DATE_SUB(NOW(), INTERVAL 2 DAY), 150.5, :cSit)");
    q.ParamByName("chave") = Variant(chave);
    q.ParamByName("cSit") = Variant(cSit);
    q.ExecSQL();
  }
  // An entry movement holding the same key is what makes a radar note count as imported, which the
  // grid shows in green.
  void Movimento(const std::string& chave) {
    db::TQuery q(dm->FDConnection,
                 "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, "
                 "docProprio, chaveNFe) VALUES (getId('movimentacao'), 'M', 'E', 'NFe', CURDATE(), CURDATE(), 'N', "
                 ":chave)");
    q.ParamByName("chave") = Variant(chave);
    q.ExecSQL();
  }
};

// The keys differ only in the note number and the final digit, so a row can be found again by its
// full key.
const std::string kChave1 = "35261211444777000161550010000000011123456788";
const std::string kChave2 = "35261211444777000161550010000000021123456785";
const std::string kChave3 = "35261211444777000161550010000000031123456782";

TEST_F(JanelaRadar, WithoutAnEmitterTheFetchFailsAndTheGridStillListsTheRadarWithItsColours) {
  Linha(kChave1, 0);
  Linha(kChave2, 0);
  Linha(kChave3, 2);
  Movimento(kChave2);
  Movimento(kChave3);
  dm->FDConnection.Commit();
  // With nullptr as the emitter the fetch cannot succeed. The test needs that failure to end in
  // one message and still leave the stored rows listed.
  TfrmRadarXML janela(dm->FDConnection, nullptr, "11222333000181", 7);
  EXPECT_EQ(janela.windowTitle(), "Radar XML");
  janela.Preparar();
  ASSERT_EQ(Mensagens().size(), 1u);
  // rfind with position 0 tests for a prefix, so the reason after the carriage return is free to
  // vary.
  EXPECT_EQ(Mensagens()[0].rfind("Erro ao carregar NFe's\r", 0), 0u) << Mensagens()[0];
  QTableWidget& g = *janela.grid;
  ASSERT_EQ(g.rowCount(), 3);
  struct Caso {
    std::string chave, situacao;
    QColor cor;
  };
  const QColor semCor = g.item(0, 0)->foreground().color();
  // The cases cover cSit 0 without a movement, cSit 0 with a movement, and cSit 2 with a movement.
  // The last one could be green or red, so it fixes the order of the two rules.
  const Caso casos[] = {{kChave1, "Emitida", semCor},
                        {kChave2, "Emitida", QColor(Qt::darkGreen)},
                        // Cancelled wins over imported.
                        {kChave3, "Cancelada", QColor(Qt::red)}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chave);
    int linha = -1;
    // Rows are looked up by key because the test makes no claim about the order of the grid.
    for (int i = 0; i < g.rowCount(); ++i)
      if (g.item(i, TfrmRadarXML::colChave)->text().toStdString() == c.chave) linha = i;
    ASSERT_GE(linha, 0);
    EXPECT_EQ(g.item(linha, TfrmRadarXML::colSituacao)->text().toStdString(), c.situacao);
    EXPECT_EQ(g.item(linha, TfrmRadarXML::colRazaoSocial)->text().toStdString(), "FORNECEDOR LTDA");
    EXPECT_EQ(g.item(linha, TfrmRadarXML::colValor)->text().toStdString(), "150,50");
    // The colour belongs to the whole row, so each column is compared and the failing column
    // number is printed.
    for (int coluna = 0; coluna < TfrmRadarXML::colTotal; ++coluna)
      EXPECT_EQ(g.item(linha, coluna)->foreground().color(), c.cor) << coluna;
  }
  EXPECT_EQ(g.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(JanelaRadar, AnUnconfiguredEmitterGivesOneMessageWithItsReason) {
  SetConfig("NFe", "EmissorNFe", "0", dm->FDConnection, true);
  // Clearing the folder for sent notes is what produces the "Informe a pasta" reason expected in
  // the message.
  DadosEmpresa.Enviadas.clear();
  {
    TfrmRadarXML janela;  // as the menu opens it: the emitter from the factory
    janela.Preparar();
  }
  // The inner block has already destroyed the window when the emitters are discarded.
  nfe::TEmissorNFe::DescartarTudo();
  const auto caixas = dialogs.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].Texto,
            "Erro ao carregar NFe's\rEmissor de NF-e não configurado.\rInforme a pasta para armazenar as NFe enviadas.");
  EXPECT_EQ(caixas[0].Titulo, "Radar XML");
  EXPECT_EQ(caixas[0].Flags, 16);
}

TEST_F(JanelaRadar, WithAnEmptyGridTheEventButtonsDoNothing) {
  TfrmRadarXML janela(dm->FDConnection, nullptr, "11222333000181", 7);
  janela.Preparar();
  // Preparar has just reported the failed fetch, as there is no emitter here either. Clearing the
  // calls means that whatever is counted afterwards comes from the clicks.
  dialogs.Clear();
  ASSERT_EQ(janela.grid->rowCount(), 0);
  // click() runs the connected slots before it returns, so the dialog list can be read straight
  // after the loop.
  for (QPushButton* b : {janela.btnConfirmar, janela.btnRejeitar, janela.btnOperacaoNaoRealizada}) b->click();
  EXPECT_TRUE(dialogs.Calls().empty());
}

}  // namespace
