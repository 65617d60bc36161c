// One stored sale opened at two stations, each a process with its own connection, × the document the counter
// issues (none, CF-e, NFC-e): the station that finishes first claims the sale; the other one is refused with a
// message naming that station, writes nothing and cancels nothing; the finished sale leaves the open list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "database/data_module.h"
#include "sale/consultas_venda_balcao.h"
#include "finalizar_cfe_fixture.h"
#include "finalizar_nfce_fixture.h"
#include "processo_filho.h"

namespace {

enum class TDocumento { Nenhum, CFe, NFCe };

class VendaDuasEstacoes : public saletest::FinalizarVendaNFCe, public ::testing::WithParamInterface<TDocumento> {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    TConfigIni::GetInstance().SetImpComprovante(false);
    if (GetParam() != TDocumento::NFCe) Config("NFCe", "ativado", "False");
    if (GetParam() != TDocumento::CFe) TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
    if (GetParam() == TDocumento::CFe) {
      sat.Ligar(pasta.Path(), Programa());
      SetFabricaMiniImpressora(nullptr);
      TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    }
    // The sale on the screen stored as the "Gravar" key leaves it, open for any station.
    TVendaDto& dados = venda->GetDados();
    dados.Status = svAberta;
    dados.Tipo = "ESP";
    TReturnBoolean gravada;
    venda->GetVendaBlo().Gravar(gravada);
    ASSERT_FALSE(gravada.HasError) << gravada.Mensage;
    Programa().Commit();
    idVenda = dados.IdVenda;
    SetNomeEstacao("CAIXA-1");
  }
  void TearDown() override {
    sat.Desligar();
    FinalizarVendaNFCe::TearDown();
  }
  // Station A opens the sale from the list.
  void AbrirNaEstacaoA() {
    ASSERT_TRUE(venda->SelectVenda(idVenda));
    janela->pagamentos = {"10.00"};
  }
  void FinalizarNaEstacaoA() {
    dialogs.QueueMensagem(IDNO);
    fin->FinalizarVenda();
  }
  // Station B, a process of its own: opens the sale, waits until `antes` (run here, in A) is done, then
  // finishes it; the messages it showed.
  std::vector<std::string> EstacaoB(const std::function<void()>& antes) {
    int pronto[2], seguir[2];
    EXPECT_EQ(::pipe(pronto), 0);
    EXPECT_EQ(::pipe(seguir), 0);
    const std::string saida = (pasta.Path() / "estacao_b.txt").string();
    Programa().Commit();
    saletest::TProcessoFilho b([&] {
      SetNomeEstacao("CAIXA-2");
      TDM1 proprio;
      proprio.FDConnection.SetParams(Params());
      proprio.FDConnection.Open();
      DM1 = &proprio;
      TVenda v(proprio.FDConnection, TModoVenda::VendaBalcao);
      saletest::TJanelaFinalizacaoRoteirizada j(v);
      TFinalizarVendaBalcao f(j, proprio.FDConnection);
      if (!v.SelectVenda(idVenda)) throw Exception("venda não aberta");
      j.pagamentos = {"10.00"};
      char c = 'p';
      if (::write(pronto[1], &c, 1) != 1 || ::read(seguir[0], &c, 1) != 1) throw Exception("sem sinal");
      dialogs.Clear();
      dialogs.QueueMensagem(IDNO);
      f.FinalizarVenda();
      std::ofstream out(saida);
      for (const TDialogCall& m : dialogs.CallsOf(TDialogCallKind::Mensagem)) out << m.Texto << '\n';
    });
    char c = 0;
    EXPECT_EQ(::read(pronto[0], &c, 1), 1) << "station B opened the sale";
    antes();
    EXPECT_EQ(::write(seguir[1], &c, 1), 1);
    EXPECT_EQ(b.Esperar(), "saída 0");
    for (int fd : {pronto[0], pronto[1], seguir[0], seguir[1]}) ::close(fd);
    std::ifstream in(saida);
    std::vector<std::string> textos;
    for (std::string l; std::getline(in, l);) textos.push_back(l);
    return textos;
  }
  // The sale's record as any station reads it afterwards: one movement in force, effective, with one open
  // account, the sale finished by A and out of the open list, and, for a CF-e, the device's only one.
  void UmaVendaDeA() {
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov <> 'C'"), "1");
    EXPECT_EQ(Outra("SELECT CONCAT(stMov, ':', idVenda) FROM movimentacao"), "E:" + std::to_string(idVenda));
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status <> 'C'"), "1");
    EXPECT_EQ(Outra("SELECT CONCAT(status, ':', terminalFinalizacao) FROM vendas WHERE idVenda = " +
                    std::to_string(idVenda)),
              "F:CAIXA-1");
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM vendas WHERE status IN ('A', 'V')"), "0") << "out of the open list";
    EXPECT_EQ(Outra("SELECT CAST(estoque AS SIGNED) FROM produtos_estoque WHERE idProduto = 101"), "99");
    if (GetParam() == TDocumento::CFe) {
      EXPECT_EQ(sat.Vendas(), 1);
      EXPECT_EQ("CFe" + Outra("SELECT chaveNfe FROM movimentacao"),
                fakes::sat::TEstadoSAT::Ler(sat.estado).Valor("ultima_chave"));
    }
    if (GetParam() == TDocumento::NFCe) {
      EXPECT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), 1u);
    }
  }

  saletest::TSatSimulado sat;
  int64_t idVenda = 0;
};

TEST_P(VendaDuasEstacoes, TheSecondStationIsRefusedByNameAndTheSaleIsFinishedOnce) {
  AbrirNaEstacaoA();
  const std::vector<std::string> b = EstacaoB([&] { FinalizarNaEstacaoA(); });
  EXPECT_EQ(janela->limpezas, 1) << "A finished";
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), "A venda " + std::to_string(idVenda) + " já foi finalizada no terminal CAIXA-1.");
  UmaVendaDeA();
}

// Only the CF-e waits for a device between the claim and the record.
class VendaDuasEstacoesCFe : public VendaDuasEstacoes {};

TEST_P(VendaDuasEstacoesCFe, ASaleWhoseCFeIsUnknownAtOneStationIsRefusedAtTheOtherUntilItIsSettled) {
  AbrirNaEstacaoA();
  // A's device issues the CF-e; neither its answer nor the session's consultation is read.
  sat.Estado("falha", "xml_ruim");
  sat.Estado("falha_funcao", "EnviarDadosVenda,ConsultarNumeroSessao");
  sat.Estado("falha_vezes", "2");
  FinalizarNaEstacaoA();
  ASSERT_GT(fin->SessaoCFeNaoLido(), 0);
  const std::vector<std::string> b = EstacaoB([] {});
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), "A venda " + std::to_string(idVenda) + " já está sendo finalizada no terminal CAIXA-1.");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0") << "B wrote nothing";
  EXPECT_EQ(sat.Vendas(), 1) << "B sent nothing";

  // A finishes again: the session is asked for, the sale written.
  dialogs.Clear();
  fin->FinalizarVenda();
  EXPECT_EQ(fin->SessaoCFeNaoLido(), 0);
  const std::vector<std::string> depois = EstacaoB([] {});
  ASSERT_FALSE(depois.empty());
  EXPECT_EQ(depois.back(), "A venda " + std::to_string(idVenda) + " já foi finalizada no terminal CAIXA-1.");
  UmaVendaDeA();
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM sat_sessoes"), "0");
}

INSTANTIATE_TEST_SUITE_P(Documentos, VendaDuasEstacoesCFe, ::testing::Values(TDocumento::CFe),
                         [](const ::testing::TestParamInfo<TDocumento>&) { return std::string("CFe"); });

INSTANTIATE_TEST_SUITE_P(Documentos, VendaDuasEstacoes,
                         ::testing::Values(TDocumento::Nenhum, TDocumento::CFe, TDocumento::NFCe),
                         [](const ::testing::TestParamInfo<TDocumento>& i) {
                           switch (i.param) {
                             case TDocumento::Nenhum: return std::string("SemDocumento");
                             case TDocumento::CFe: return std::string("CFe");
                             case TDocumento::NFCe: break;
                           }
                           return std::string("NFCe");
                         });

}  // namespace
