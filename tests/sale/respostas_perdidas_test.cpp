// One table for the fiscal devices at the counter: each back-end (the SAT device through its library, the MF-e
// through the integrator program) × each step that changes the device's state (the sale, its cancellation) ×
// each fault the simulated device makes after it acted (no answer, too few fields, a document that is not
// Base64, a CF-e that is not XML, the answer of another session). After the program's own retry path (finishing
// or cancelling again, as the operator would) the movements hold what the device holds: each CF-e it issued is
// one effective movement with its key, each one it cancelled a cancelled movement with its accounts cancelled
// and its stock back, and nothing was issued or cancelled twice. The card payment through the D-TEF manager ×
// its confirmation and the end of its cycle × a refusal or an answer lost after the manager acted: after the next
// sale and a restart, the manager holds the payment the recorded sale holds, confirmed once, and the pending
// file is released. The same for SiTef, whose stand-in keeps the SiTef's record of each payment by document.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_routines.h"
#include "database/data_module.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "sat/integrador_programa.h"
#include "sat/sat_fixture.h"
#include "sat/sat_integrador.h"
#include "payments/estorno.h"
#include "payments/tef/tef_factory.h"
#include "payments/tef/tef_fixture.h"
#include "sale/cancelamento_venda_balcao.h"
#include "sale/sessoes_sat.h"
#include "cancelamento_fixture.h"
#include "finalizar_cfe_fixture.h"
#include "finalizar_nfce_fixture.h"
#include "finalizar_venda_fixture.h"
#include "processo_filho.h"

namespace {

namespace fs = std::filesystem;

enum class TRota { Dispositivo, Integrador };
enum class TPasso { Venda, Cancelamento };

const char* const kFalhas[] = {"resposta_perdida", "poucos_campos", "base64_ruim", "xml_ruim", "outra_sessao"};

// What the simulated device holds: the keys of the CF-e it issued and of those it cancelled, from the answers it
// kept per session.
struct TRegistroDispositivo {
  std::multiset<std::string> emitidos, cancelados;
};

std::vector<std::string> Campos(const std::string& resposta) {
  std::vector<std::string> campos;
  std::stringstream s(resposta);
  for (std::string c; std::getline(s, c, '|');) campos.push_back(c);
  return campos;
}

TRegistroDispositivo LerDispositivo(const std::string& estado) {
  TRegistroDispositivo r;
  for (const auto& [chave, valor] : fakes::sat::TEstadoSAT::Ler(estado).valores) {
    if (chave.rfind("sessao.", 0) != 0) continue;
    const std::vector<std::string> c = Campos(valor);
    if (c.size() > 8 && c[1] == "06000") r.emitidos.insert(c[8].substr(3));
    if (c.size() > 6 && c[1] == "07000") {
      const std::string doc = DecodificarBase64(c[6]);
      const size_t p = doc.find("chCanc=\"");
      if (p != std::string::npos) r.cancelados.insert(doc.substr(p + 8 + 3, 44));
    }
  }
  return r;
}

class RespostasPerdidas : public saletest::FinalizarVendaBalcao, public ::testing::WithParamInterface<TRota> {
 protected:
  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
    sat.Ligar(pasta.Path(), Programa());
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    SetFabricaMiniImpressora(nullptr);
    TConfigIni::GetInstance().SetImpComprovante(false);
    TConfigSATBlo::GetInstance().Sat().SetDiretorioXML(pasta.Path().string());
    cancelamentoJanela = std::make_unique<saletest::TJanelaCancelamentoRoteirizada>(*venda);
    cancelamentoJanela->tipo = CFe;
    cancelamento = std::make_unique<TCancelamentoVendaBalcao>(*cancelamentoJanela, Programa());
  }
  void TearDown() override {
    cancelamento.reset();
    cancelamentoJanela.reset();
    integrador.Parar();
    sat.Desligar();
    FinalizarVendaBalcao::TearDown();
  }
  // The MF-e: the integrator program answers for the same simulated device, and the service speaks to it.
  void LigarIntegrador() {
    const fs::path p = pasta.Path();
    ASSERT_TRUE(integrador.Iniciar(VELMORA_INTEGRADOR_SIMULADO, p / "in", p / "out", p / "modo.txt",
                                   "estado_sat=" + sat.estado, p / "integrador.txt"));
    InstalarServicoIntegrador();
  }
  // The program's MF-e service, new, on the running integrator.
  void InstalarServicoIntegrador() {
    const fs::path p = pasta.Path();
    ServicoSat.reset();
    sat::TSat::DeleteInstance();
    std::shared_ptr<sat::TSat> s = sat::TSatIntegrador::GetInstance();
    sat::TConfigSat c = satteste::ConfigSatSimulado(p);
    c.Modelo = sat::mfe_Integrador_XML;
    c.DirInput = (p / "in").string();
    c.DirOutput = (p / "out").string();
    s->SetConfigSat(&c);
    s->Iniciar();
    ServicoSat = s;
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
  }
  void Falhar(const char* falha, const char* funcao) const {
    sat.Estado("falha", falha);
    sat.Estado("falha_funcao", funcao);
    sat.Estado("falha_vezes", "1");
  }
  // A sale of 10.00 in cash finished, and finished again while the screen still holds it (at most twice more).
  void Vender() {
    venda->NewVenda();
    janela->pagamentos = {"10.00"};
    FinalizarVendaBalcao::Vender("10.00");
    const int antes = janela->limpezas;
    for (int tentativa = 0; tentativa < 3 && janela->limpezas == antes; ++tentativa) {
      dialogs.QueueMensagem(IDNO);
      fin->FinalizarVenda();
    }
  }
  // The last CF-e cancelled from the pick list, and cancelled again while it is still effective (at most twice).
  void Cancelar(const std::string& chave) {
    cancelamentoJanela->escolhido = TCupomEscolhido{chave, "202403"};
    for (int tentativa = 0; tentativa < 3 && Outra(StMov(chave)) == "E"; ++tentativa) {
      dialogs.QueueMensagem(IDYES);
      dialogs.QueueMensagem(IDNO);
      cancelamento->CancelarVendaAnterior();
    }
  }
  static std::string StMov(const std::string& chave) {
    return "SELECT stMov FROM movimentacao WHERE chaveNfe = '" + chave + "'";
  }
  std::multiset<std::string> Chaves(const char* stMov) {
    std::multiset<std::string> r;
    Conn().Commit();
    db::TQuery q(Conn(), "SELECT chaveNfe FROM movimentacao WHERE tpNota = 'CFe' AND stMov = :st");
    q.ParamByName("st") = std::string(stMov);
    q.Open();
    for (; !q.Eof(); q.Next()) r.insert(q.Field(0).AsString());
    return r;
  }
  std::string UltimaChave() {
    return Outra("SELECT chaveNfe FROM movimentacao WHERE tpNota = 'CFe' ORDER BY idMovimentacao DESC LIMIT 1");
  }
  // The movements, their accounts and the stock hold what the device issued and cancelled after that many
  // sales; the CF-e keys in force.
  std::multiset<std::string> ConferirDispositivo(int vendas) {
    const TRegistroDispositivo d = LerDispositivo(sat.estado);
    EXPECT_EQ(d.emitidos.size(), static_cast<size_t>(vendas)) << "one CF-e per sale";
    std::multiset<std::string> efetivos = d.emitidos;
    for (const std::string& c : d.cancelados) efetivos.erase(efetivos.find(c));
    EXPECT_EQ(Chaves("E"), efetivos);
    EXPECT_EQ(Chaves("C"), d.cancelados);
    EXPECT_EQ(std::set<std::string>(d.cancelados.begin(), d.cancelados.end()).size(), d.cancelados.size())
        << "nothing cancelled twice";
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas c JOIN movimentacao m ON m.idMovimentacao = c.idOrigem "
                    "WHERE c.tpOrigem = 'MOV' AND m.stMov = 'C' AND c.status <> 'C'"),
              "0");
    EXPECT_EQ(Outra("SELECT CAST(estoque AS SIGNED) FROM produtos_estoque WHERE idProduto = 101"),
              std::to_string(100 - static_cast<int>(efetivos.size())));
    return efetivos;
  }

  saletest::TSatSimulado sat;
  integradorteste::TIntegradorPrograma integrador;
  std::unique_ptr<saletest::TJanelaCancelamentoRoteirizada> cancelamentoJanela;
  std::unique_ptr<TCancelamentoVendaBalcao> cancelamento;
};

TEST_P(RespostasPerdidas, AfterTheRetryTheMovementsHoldWhatTheDeviceHolds) {
  const TRota rota = GetParam();
  if (rota == TRota::Integrador) LigarIntegrador();
  if (HasFatalFailure()) return;
  int vendas = 0;
  for (const TPasso passo : {TPasso::Venda, TPasso::Cancelamento}) {
    for (const char* falha : kFalhas) {
      SCOPED_TRACE(std::string(passo == TPasso::Venda ? "venda " : "cancelamento ") + falha);
      dialogs.Clear();
      if (passo == TPasso::Venda) Falhar(falha, "EnviarDadosVenda");
      Vender();
      ++vendas;
      if (passo == TPasso::Cancelamento) {
        const std::string chave = UltimaChave();
        Falhar(falha, "CancelarUltimaVenda");
        Cancelar(chave);
        EXPECT_EQ(Outra(StMov(chave)), "C");
      }
      ConferirDispositivo(vendas);
      EXPECT_EQ(fin->SessaoCFeNaoLido(), 0);
      for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
        EXPECT_NE(c.Texto.find_first_not_of(" \r\n"), std::string::npos) << "no empty message";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rotas, RespostasPerdidas, ::testing::Values(TRota::Dispositivo, TRota::Integrador),
                         [](const ::testing::TestParamInfo<TRota>& i) {
                           return std::string(i.param == TRota::Dispositivo ? "DispositivoSAT" : "IntegradorMFe");
                         });

// Each step that changes the device (the sale, its cancellation) through each back-end × {its answer lost, its
// answer and the session's consultation lost, the program killed after the device acted, killed before} × {the
// retry in the same run, after a restart}. A kill is a real SIGKILL of a child process that finishes or cancels
// on database connections of its own; a restart is a new SAT service and new windows, then the program's start,
// which asks the device for every session the station left open, then the operator's own retry of what is left.
// Afterwards the movements hold what the device holds, nothing was issued or cancelled twice, every stored sale
// is finished and no session is left open.
enum class TFalhaSessao { RespostaPerdida, ConsultaPerdida, MortoDepois, MortoAntes };

class SessoesSat : public RespostasPerdidas {
 protected:
  // The SAT service, the windows and the facade of a program started again; the start's texts.
  std::vector<std::string> Reiniciar() {
    fin.reset();
    cancelamento.reset();
    cancelamentoJanela.reset();
    janela.reset();
    venda.reset();
    Programa().Rollback();
    if (GetParam() == TRota::Integrador) {
      InstalarServicoIntegrador();
    } else {
      // The old service goes first: it holds the device's library.
      sat.Desligar();
      sat.Iniciar(pasta.Path());
    }
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->NewVenda();
    janela = std::make_unique<saletest::TJanelaFinalizacaoRoteirizada>(*venda);
    fin = std::make_unique<TFinalizarVendaBalcao>(*janela, Programa());
    cancelamentoJanela = std::make_unique<saletest::TJanelaCancelamentoRoteirizada>(*venda);
    cancelamentoJanela->tipo = CFe;
    cancelamento = std::make_unique<TCancelamentoVendaBalcao>(*cancelamentoJanela, Programa());
    return TSessoesSAT(Programa()).Conferir(*ServicoSat);
  }
  // The fault on the device's next call of that function.
  void Preparar(TFalhaSessao falha, const char* funcao) const {
    switch (falha) {
      case TFalhaSessao::RespostaPerdida: Falhar("resposta_perdida", funcao); break;
      case TFalhaSessao::ConsultaPerdida:
        Falhar("xml_ruim", funcao);
        sat.Estado("falha_funcao", std::string(funcao) + ",ConsultarNumeroSessao");
        sat.Estado("falha_vezes", "2");
        break;
      case TFalhaSessao::MortoDepois: Falhar("matar", funcao); break;
      case TFalhaSessao::MortoAntes: Falhar("matar_antes", funcao); break;
    }
  }
  // A new sale of 10.00 finished once, on the screen or in a child process killed by the device.
  void VenderUmaVez(bool filho) {
    if (!filho) {
      venda->NewVenda();
      janela->pagamentos = {"10.00"};
      FinalizarVendaBalcao::Vender("10.00");
      dialogs.QueueMensagem(IDNO);
      fin->FinalizarVenda();
      return;
    }
    EXPECT_EQ(NoFilho([&](TVenda& v, saletest::TJanelaFinalizacaoRoteirizada& j, TFinalizarVendaBalcao& f,
                          TCancelamentoVendaBalcao&, saletest::TJanelaCancelamentoRoteirizada&) {
                v.NewVenda();
                j.pagamentos = {"10.00"};
                v.AddItem(Item("10.00", 101));
                dialogs.QueueMensagem(IDNO);
                f.FinalizarVenda();
              }),
              "sinal 9");
  }
  void CancelarUmaVez(const std::string& chave, bool filho) {
    auto cancelar = [&](TCancelamentoVendaBalcao& c, saletest::TJanelaCancelamentoRoteirizada& j) {
      j.escolhido = TCupomEscolhido{chave, "202403"};
      dialogs.QueueMensagem(IDYES);
      dialogs.QueueMensagem(IDNO);
      c.CancelarVendaAnterior();
    };
    if (!filho) return cancelar(*cancelamento, *cancelamentoJanela);
    EXPECT_EQ(NoFilho([&](TVenda&, saletest::TJanelaFinalizacaoRoteirizada&, TFinalizarVendaBalcao&,
                          TCancelamentoVendaBalcao& c, saletest::TJanelaCancelamentoRoteirizada& j) { cancelar(c, j); }),
              "sinal 9");
  }
  // The same station's program in a child process, on a data module of its own; how it ended.
  using TPassoFilho = std::function<void(TVenda&, saletest::TJanelaFinalizacaoRoteirizada&, TFinalizarVendaBalcao&,
                                         TCancelamentoVendaBalcao&, saletest::TJanelaCancelamentoRoteirizada&)>;
  std::string NoFilho(const TPassoFilho& passo) {
    Programa().Commit();
    saletest::TProcessoFilho filho([&] {
      TDM1 proprio;
      proprio.FDConnection.SetParams(Params());
      proprio.FDConnection.Open();
      DM1 = &proprio;
      sat.Estado("matar_pid", std::to_string(::getpid()));
      TVenda v(proprio.FDConnection, TModoVenda::VendaBalcao);
      saletest::TJanelaFinalizacaoRoteirizada j(v);
      TFinalizarVendaBalcao f(j, proprio.FDConnection);
      saletest::TJanelaCancelamentoRoteirizada jc(v);
      jc.tipo = CFe;
      TCancelamentoVendaBalcao c(jc, proprio.FDConnection);
      passo(v, j, f, c, jc);
    });
    const std::string fim = filho.Esperar();
    sat.Estado("matar_pid", "");
    return fim;
  }
  // The operator's retry after a restart: each sale still open is opened from the list and finished, each CF-e
  // still effective that was being cancelled is cancelled again.
  void Retomar(const std::string& cancelando) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
      const std::string aberta = Outra("SELECT MIN(idVenda) FROM vendas WHERE status = 'A'");
      if (aberta == "<null>") break;
      ASSERT_TRUE(venda->SelectVenda(std::stoll(aberta)));
      janela->pagamentos = {"10.00"};
      dialogs.QueueMensagem(IDNO);
      fin->FinalizarVenda();
    }
    if (!cancelando.empty()) Cancelar(cancelando);
  }
};

TEST_P(SessoesSat, AfterAKillOrARestartTheMovementsHoldWhatTheDeviceHolds) {
  if (GetParam() == TRota::Integrador) LigarIntegrador();
  if (HasFatalFailure()) return;
  TConfigIni::GetInstance().SetImpComprovante(false);
  int vendas = 0;
  for (const TPasso passo : {TPasso::Venda, TPasso::Cancelamento}) {
    for (const TFalhaSessao falha : {TFalhaSessao::RespostaPerdida, TFalhaSessao::ConsultaPerdida,
                                     TFalhaSessao::MortoDepois, TFalhaSessao::MortoAntes}) {
      const bool morto = falha == TFalhaSessao::MortoDepois || falha == TFalhaSessao::MortoAntes;
      for (const bool reinicio : {false, true}) {
        // A killed program has no same run to retry in.
        if (morto && !reinicio) continue;
        SCOPED_TRACE(std::string(passo == TPasso::Venda ? "venda" : "cancelamento") + ", falha " +
                     std::to_string(static_cast<int>(falha)) + (reinicio ? ", reinício" : ", mesma execução"));
        dialogs.Clear();
        std::string cancelando;
        if (passo == TPasso::Venda) {
          Preparar(falha, "EnviarDadosVenda");
          VenderUmaVez(morto);
        } else {
          Vender();
          cancelando = UltimaChave();
          Preparar(falha, "CancelarUltimaVenda");
          CancelarUmaVez(cancelando, morto);
        }
        ++vendas;
        if (reinicio) {
          const std::vector<std::string> avisos = Reiniciar();
          EXPECT_EQ(avisos.empty(), falha == TFalhaSessao::RespostaPerdida) << (avisos.empty() ? "" : avisos[0]);
          Retomar(cancelando);
        } else if (passo == TPasso::Venda) {
          for (int tentativa = 0; tentativa < 2 && !Outra("SELECT COUNT(*) FROM sat_sessoes").starts_with("0");
               ++tentativa) {
            dialogs.QueueMensagem(IDNO);
            fin->FinalizarVenda();
          }
        } else {
          Cancelar(cancelando);
        }
        if (!cancelando.empty()) {
          EXPECT_EQ(Outra(StMov(cancelando)), "C");
        }

        const std::multiset<std::string> efetivos = ConferirDispositivo(vendas);
        EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas c JOIN movimentacao m ON m.idMovimentacao = c.idOrigem "
                        "WHERE c.tpOrigem = 'MOV' AND m.stMov = 'E'"),
                  std::to_string(efetivos.size()))
            << "one account per sale in force";
        EXPECT_EQ(Outra("SELECT COUNT(*) FROM sat_sessoes"), "0") << "no session left open";
        EXPECT_EQ(Outra("SELECT COUNT(*) FROM vendas WHERE status <> 'F'"), "0") << "every sale finished";
      }
    }
  }
}

// A CF-e the start found issued for a sale that was never written is cancelled with the sale, as the CF-e bound
// to the screen is, when the operator cancels that sale instead of finishing it.
TEST_P(SessoesSat, ACFeFoundAtTheStartGoesWithTheSaleTheOperatorCancels) {
  if (GetParam() == TRota::Integrador) LigarIntegrador();
  if (HasFatalFailure()) return;
  TConfigIni::GetInstance().SetImpComprovante(false);
  Preparar(TFalhaSessao::MortoDepois, "EnviarDadosVenda");
  VenderUmaVez(true);
  ASSERT_EQ(Reiniciar().size(), 1u);
  const std::string aberta = Outra("SELECT MIN(idVenda) FROM vendas WHERE status = 'A'");
  ASSERT_NE(aberta, "<null>");
  ASSERT_TRUE(venda->SelectVenda(std::stoll(aberta)));
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  EXPECT_TRUE(cancelamento->CancelarVendaTela()) << (Textos().empty() ? "" : Textos().back());
  const TRegistroDispositivo d = LerDispositivo(sat.estado);
  EXPECT_EQ(d.emitidos.size(), 1u);
  EXPECT_EQ(d.cancelados, d.emitidos) << "the device holds it cancelled";
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM sat_sessoes"), "0");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov <> 'C'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Rotas, SessoesSat, ::testing::Values(TRota::Dispositivo, TRota::Integrador),
                         [](const ::testing::TestParamInfo<TRota>& i) {
                           return std::string(i.param == TRota::Dispositivo ? "DispositivoSAT" : "IntegradorMFe");
                         });

class RespostasPerdidasTEF : public saletest::FinalizarVendaTEF {};

TEST_F(RespostasPerdidasTEF, AfterTheNextSaleAndARestartTheManagerHoldsWhatTheSaleHolds) {
  struct TCaso {
    const char* nome;
    const char* falha;         // the control line of the fault at the finish
    const char* aviso;         // the start of the message the finish shows
    bool respondeNaProximaVenda;  // the manager answers again before the next sale
  };
  const TCaso casos[] = {
      {"confirmação recusada, próxima venda", "codigo.ConfirmaCartaoCredito=5", "O gerenciador TEF não confirmou", true},
      {"confirmação recusada, reinício", "codigo.ConfirmaCartaoCredito=5", "O gerenciador TEF não confirmou", false},
      {"confirmação perdida, próxima venda", "perdida.ConfirmaCartaoCredito=5", "O gerenciador TEF não confirmou", true},
      {"confirmação perdida, reinício", "perdida.ConfirmaCartaoCredito=5", "O gerenciador TEF não confirmou", false},
      {"fim do ciclo recusado", "codigo.FinalizaTransacao=1", "O gerenciador TEF não encerrou", false},
      {"fim do ciclo perdido", "perdida.FinalizaTransacao=1", "O gerenciador TEF não encerrou", false},
      // The manager acted and the answer read is "not done" (11, which raises) or no code it has.
      {"confirmação lida como não efetuada, próxima venda", "perdida.ConfirmaCartaoCredito=11",
       "O gerenciador TEF não confirmou", true},
      {"confirmação lida como não efetuada, reinício", "perdida.ConfirmaCartaoCredito=11",
       "O gerenciador TEF não confirmou", false},
      {"confirmação com código desconhecido", "perdida.ConfirmaCartaoCredito=-7", "O gerenciador TEF não confirmou",
       false},
      {"fim do ciclo lido como não efetuado", "perdida.FinalizaTransacao=11", "O gerenciador TEF não encerrou", false},
      {"fim do ciclo com código desconhecido", "perdida.FinalizaTransacao=-7", "O gerenciador TEF não encerrou", false},
  };
  TConfigIni::GetInstance().SetImpComprovante(false);
  const std::string controleOriginal = [&] {
    std::ifstream in(tef.controle);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  int vendas = 0;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (vendas > 0) {
      janela->pagamentos = {"10.00"};
      Vender("10.00");
    }
    ++vendas;
    fs::remove(tef.registro);
    fs::remove(tef.diario);
    std::ofstream(tef.controle) << controleOriginal << caso.falha << "\n";
    Aprovar("000123");
    dialogs.Clear();
    dialogs.QueueMensagem(IDNO);
    fin->FinalizarVenda();
    ASSERT_EQ(Textos().size(), 2u);
    EXPECT_EQ(Textos()[1].rfind(caso.aviso, 0), 0u) << Textos()[1];
    const std::string movimento = Outra("SELECT MAX(idMovimentacao) FROM movimentacao");
    EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + movimento), "E");

    TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
    const bool confirmou = lista.Count() == 1 && lista[0].ImpressoCCD;
    if (caso.respondeNaProximaVenda || confirmou) std::ofstream(tef.controle) << controleOriginal;
    // The counter's next sale.
    const std::string aviso = ServicoTef->LiberarParaNovaVenda(false);
    if (caso.respondeNaProximaVenda || confirmou) {
      EXPECT_EQ(aviso, "");
      EXPECT_EQ(lista.Count(), 0);
      EXPECT_FALSE(fs::exists(lista.ArquivoDeDados()));
    } else {
      EXPECT_NE(aviso.find("Controle 000123"), std::string::npos) << aviso;
      ASSERT_EQ(lista.Count(), 1) << "the unconfirmed payment is kept";
      EXPECT_TRUE(fs::exists(lista.ArquivoDeDados()));
      std::ofstream(tef.controle) << controleOriginal;
    }

    // The restart reads what is left and ends the manager's cycle.
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    TTEFFactory::RetomarDTEF(*ServicoTef);
    EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "confirmada"}}))
        << "the manager holds the payment the sale records";
    const TListaTransacoesEfetuadas& relida = ServicoTef->GetTransacoesEfetuadas();
    for (int i = 0; i < relida.Count(); ++i) EXPECT_TRUE(relida[i].ImpressoCCD) << relida[i].NumeroControle;
    EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
    EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + movimento), "E");
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), std::to_string(vendas)) << "one sale each";
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND status = 'C'"), "0")
        << "no account of a sale undone";
  }
}

// A sale abandoned while an earlier recorded sale's payment waits for its confirmation: ending the cycle then
// would undo that payment with the abandoned one.
TEST_F(RespostasPerdidasTEF, AbandoningASaleNeverUndoesARecordedSalesPaymentStillUnconfirmed) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  const std::string controleOriginal = [&] {
    std::ifstream in(tef.controle);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::ofstream(tef.controle) << controleOriginal << "codigo.ConfirmaCartaoCredito=5\n";
  Aprovar("000123");
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  ASSERT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "pendente"}}));

  janela->pagamentos = {"10.00"};
  Vender("10.00");
  EXPECT_NE(ServicoTef->LiberarParaNovaVenda(false), "");
  Aprovar("000124");
  dialogs.Clear();
  TFinalizarVendaBalcao::DesfazerTEF();
  EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "pendente"}, {"000124", "pendente"}}))
      << "the cycle is not ended over the recorded sale's payment";
  ASSERT_EQ(Textos().size(), 1u);
  EXPECT_NE(Textos()[0].find("Controle 000123"), std::string::npos) << Textos()[0];
  TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
  ASSERT_EQ(lista.Count(), 1) << "the abandoned payment leaves the list, never to be confirmed with a later sale";
  EXPECT_EQ(lista[0].NumeroControle, "000123");

  // The restart, the manager answering again: the recorded payment confirmed, the abandoned one undone.
  std::ofstream(tef.controle) << controleOriginal;
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  TTEFFactory::RetomarDTEF(*ServicoTef);
  EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "confirmada"}, {"000124", "desfeita"}}));
  EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
  EXPECT_FALSE(fs::exists(ServicoTef->GetTransacoesEfetuadas().ArquivoDeDados()));
}

// The approval's answer spoilt after the manager approved: its control number cut, empty, unreadable or another
// transaction's (an earlier sale's, confirmed). The receipt file the manager wrote names the payment it holds.
TEST_F(RespostasPerdidasTEF, AnApprovalWhoseControlNumberCannotBeTrustedIsHeldUnderTheManagersOwn) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  const std::string controleOriginal = [&] {
    std::ifstream in(tef.controle);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  int vendas = 0;
  for (const char* falha : {"cortada", "vazia", "ilegivel", "outra_sessao"}) {
    SCOPED_TRACE(falha);
    if (vendas > 0) {
      janela->pagamentos = {"10.00"};
      Vender("10.00");
    }
    ++vendas;
    std::ofstream(tef.registro) << "000122=confirmada\n";
    std::ofstream(tef.controle) << controleOriginal << "resposta.TransacaoCartaoCreditoCompleta=" << falha
                                << "\noutra_sessao=000122\n";
    EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
    TTransacao transacao;
    transacao.NomeFormaPG = "[03] CREDITO";
    transacao.Valor = Currency::Parse("10.00");
    ASSERT_TRUE(ServicoTef->EfetuaTransacao(transacao));
    EXPECT_EQ(ServicoTef->NumControle(), "000123");
    dialogs.Clear();
    dialogs.QueueMensagem(IDNO);
    fin->FinalizarVenda();
    EXPECT_EQ(Textos().size(), 1u) << Textos().back();

    // The next sale and a restart.
    std::ofstream(tef.controle) << controleOriginal;
    EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    TTEFFactory::RetomarDTEF(*ServicoTef);
    EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000122", "confirmada"}, {"000123", "confirmada"}}))
        << "the sale's payment confirmed, the other session's untouched";
    EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'E'"), std::to_string(vendas));
  }
}

// The same with no receipt written to tell the payment: nothing is held, and the manager undoes it.
TEST_F(RespostasPerdidasTEF, AnApprovalWithAnUnreadableControlNumberAndNoReceiptIsNeverHeld) {
  std::ofstream(tef.controle, std::ios::app) << "resposta.TransacaoCartaoCreditoCompleta=ilegivel\npasta="
                                              << (pasta.Path() / "outra").string() << "\n";
  TTransacao transacao;
  transacao.Valor = Currency::Parse("10.00");
  std::string erro;
  try {
    ServicoTef->EfetuaTransacao(transacao);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_NE(erro.find("o número de controle devolvido não pôde ser lido"), std::string::npos) << erro;
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  TTEFFactory::RetomarDTEF(*ServicoTef);
  EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "desfeita"}}));
}

TEST_F(RespostasPerdidasTEF, APaymentApprovedWithItsAnswerLostIsUndoneByTheRestartAndNeverReachesTheSale) {
  std::ofstream(tef.controle, std::ios::app) << "perdida.TransacaoCartaoCreditoCompleta=5\n";
  TTransacao transacao;
  transacao.Valor = Currency::Parse("10.00");
  bool aprovada = true;
  try {
    aprovada = ServicoTef->EfetuaTransacao(transacao);
  } catch (const std::exception&) {
    aprovada = false;
  }
  EXPECT_FALSE(aprovada);
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0) << "the program holds no card payment";
  EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "pendente"}}));
  // The operator abandons the sale; the next start ends the manager's cycle.
  ServicoTef->LiberarParaNovaVenda(true);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  TTEFFactory::RetomarDTEF(*ServicoTef);
  EXPECT_EQ(tef.Registro(), (std::map<std::string, std::string>{{"000123", "desfeita"}}))
      << "the manager undid what the program never held";
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
}

// The card payment through SiTef, over the simulated card-client library that keeps the SiTef's record of each
// payment by its document (pending, confirmed, undone): its approval × each fault of the answer after the SiTef
// approved, its confirmation lost or cut short by a stop, and the end of the sale's cycle (an abandoned payment,
// also while an earlier sale's confirmation is lost). After the next sale and a restart, each payment the
// recorded sales hold is confirmed at the SiTef, every other one undone, none left pending or confirmed twice,
// and the pending file and the backups are released.
class RespostasPerdidasSiTef : public saletest::FinalizarVendaBalcao {
 public:  // the rows' steps call it
  using FinalizarVendaBalcao::Textos;
  using FinalizarVendaBalcao::Vender;
  using FinalizarVendaBalcao::venda;
  using FinalizarVendaBalcao::agora;

  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    sitef.Preparar(agora);
    TConfigIni::GetInstance().SetImpComprovante(false);
    registro = pasta.Path() / "registro_sitef.txt";
    Roteiro({});
    sitef.Ligar();
  }
  void TearDown() override {
    sitef.Desligar();
    FinalizarVendaBalcao::TearDown();
  }
  // One card dialogue approved with the NSU, the SiTef's record kept, and the fault lines.
  void Roteiro(const std::vector<std::string>& falhas, const std::string& nsu = "000000001") {
    std::vector<std::string> linhas = {"registro=" + registro.string()};
    linhas.insert(linhas.end(), falhas.begin(), falhas.end());
    for (const std::string& l : siteftest::DialogosCliSiTef({nsu})) linhas.push_back(l);
    sitef.roteiro.Escrever(linhas);
  }
  // The SiTef's record: document → "pendente", "confirmada" or "desfeita".
  std::map<std::string, std::string> Registro() const { return saletest::LerRegistroTEF(registro); }
  // The next sale on the screen, 10.00 paid by card as the finish dialog takes it (a minute later than the last,
  // so that each payment has its own document); true when the program holds the payment.
  bool PagarCartao() {
    agora += 1.0 / 1440;
    EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");
    Vender("10.00");
    janela->pagamentos = {"10.00"};
    ServicoTef->SetValor(Currency::Parse("10"));
    TTransacao t;
    t.NomeFormaPG = "[03] CREDITO";
    t.Tipo = ttCredito;
    t.TipoOperacao = toAV;
    t.Valor = Currency::Parse("10");
    erro.clear();
    try {
      return ServicoTef->EfetuaTransacao(t);
    } catch (const std::exception& e) {
      erro = e.what();
      return false;
    }
  }
  void Finalizar() {
    dialogs.QueueMensagem(IDNO);
    fin->FinalizarVenda();
  }
  // A sale paid by card under the faults, finished; true, as the program holds the payment.
  bool VenderComCartao(const std::vector<std::string>& falhas, const std::string& nsu) {
    Roteiro(falhas, nsu);
    EXPECT_TRUE(PagarCartao());
    Finalizar();
    return true;
  }
  // The program stops and starts again.
  void Reiniciar() {
    ServicoTef.reset();
    sitef.Ligar();
  }
  // The backups as they are now, put back later as a program that stopped before deleting them leaves them.
  void GuardarBackups() {
    fs::remove_all(pasta.Path() / "TEF_copia");
    fs::copy(pasta.Path() / "TEF", pasta.Path() / "TEF_copia");
  }
  void RestaurarBackups() {
    fs::copy(pasta.Path() / "TEF_copia", pasta.Path() / "TEF", fs::copy_options::overwrite_existing);
  }

  siteftest::TSiTefSimulado sitef{pasta.Path()};
  fs::path registro;
  std::string erro;  // of the last payment that raised
};

// One row: the sale and its fault; true when the recorded sale holds a card payment.
struct TCasoSiTef {
  const char* nome;
  std::function<bool(RespostasPerdidasSiTef&)> venda;
  bool respondeNaProximaVenda = true;  // the fault is gone before the next sale, else only before the restart
};

const TCasoSiTef kCasosSiTef[] = {
    {"aprovação sem resposta",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({"falha=sem_resposta"});
       EXPECT_FALSE(f.PagarCartao());
       f.Finalizar();
       return false;
     }},
    {"aprovação cortada",
     [](RespostasPerdidasSiTef& f) { return f.VenderComCartao({"falha=cortada"}, "000000002"); }},
    {"aprovação vazia",
     [](RespostasPerdidasSiTef& f) { return f.VenderComCartao({"falha=vazia"}, "000000003"); }},
    {"aprovação ilegível",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({"falha=ilegivel"}, "000000004");
       EXPECT_FALSE(f.PagarCartao());
       EXPECT_NE(f.erro.find("foi desfeito no SiTef"), std::string::npos) << f.erro;
       f.Finalizar();
       return false;
     }},
    {"aprovação de outra sessão",
     [](RespostasPerdidasSiTef& f) {
       // The fields of an earlier payment of the SiTef, as it kept them.
       std::ofstream(f.registro.string() + ".campos")
           << "134 000000099\n121 VIA CLIENTE\\x0A000000099\n122 VIA LOJA\\x0A000000099\n";
       return f.VenderComCartao({"falha=outra_sessao"}, "000000005");
     }},
    {"confirmação perdida, próxima venda",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({"falha.confirmacao=perdida"}, "000000006");
       EXPECT_TRUE(f.PagarCartao());
       f.Finalizar();
       EXPECT_NE(f.Textos().back().find("O gerenciador TEF não confirmou"), std::string::npos) << f.Textos().back();
       return true;
     }},
    {"confirmação perdida, reinício",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({"falha.confirmacao=perdida"}, "000000007");
       EXPECT_TRUE(f.PagarCartao());
       f.Finalizar();
       f.Reiniciar();  // still lost: kept for the next start
       EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 1);
       return true;
     },
     false},
    {"parada depois da confirmação",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({}, "000000008");
       EXPECT_TRUE(f.PagarCartao());
       f.GuardarBackups();
       f.Finalizar();
       f.RestaurarBackups();
       TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
       lista[0].ImpressoCCD = false;
       lista.GravarArquivo();
       f.Reiniciar();
       return true;
     }},
    {"fim do ciclo: pagamento abandonado",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({}, "000000009");
       EXPECT_TRUE(f.PagarCartao());
       TFinalizarVendaBalcao::DesfazerTEF();
       f.Finalizar();
       return false;
     }},
    {"fim do ciclo: parada depois de desfazer",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({}, "000000010");
       EXPECT_TRUE(f.PagarCartao());
       f.GuardarBackups();
       TFinalizarVendaBalcao::DesfazerTEF();
       f.RestaurarBackups();
       f.Reiniciar();
       f.Finalizar();
       return false;
     }},
    {"fim do ciclo: abandonado com a confirmação anterior perdida",
     [](RespostasPerdidasSiTef& f) {
       f.Roteiro({"falha.confirmacao=perdida"}, "000000011");
       EXPECT_TRUE(f.PagarCartao());
       f.Finalizar();
       f.agora += 1.0 / 1440;
       f.Vender("10.00");
       f.Roteiro({"falha.confirmacao=perdida"}, "000000012");
       ServicoTef->SetValor(Currency::Parse("10"));
       TTransacao t;
       t.Valor = Currency::Parse("10");
       EXPECT_TRUE(ServicoTef->EfetuaTransacao(t));
       TFinalizarVendaBalcao::DesfazerTEF();
       EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 1) << "the recorded sale's payment alone is kept";
       f.venda->NewVenda();
       return true;
     },
     false},
};


class RespostasPerdidasSiTefCaso : public RespostasPerdidasSiTef, public ::testing::WithParamInterface<size_t> {};

TEST_P(RespostasPerdidasSiTefCaso, AfterTheNextSaleAndARestartTheSiTefHoldsWhatTheSaleHolds) {
  const TCasoSiTef& caso = kCasosSiTef[GetParam()];
  const bool cartao = caso.venda(*this);
  // The next sale, then a restart and the sale after it.
  if (caso.respondeNaProximaVenda) Roteiro({});
  const std::string aviso = ServicoTef->LiberarParaNovaVenda(false);
  EXPECT_EQ(aviso.empty(), caso.respondeNaProximaVenda) << aviso;
  Roteiro({});
  Reiniciar();
  EXPECT_EQ(ServicoTef->LiberarParaNovaVenda(false), "");

  int confirmadas = 0;
  for (const auto& [documento, estado] : Registro()) {
    EXPECT_NE(estado, "pendente") << documento;
    confirmadas += estado == "confirmada";
  }
  EXPECT_EQ(confirmadas, cartao ? 1 : 0) << "the recorded sale's card payment confirmed, once, and nothing else";
  EXPECT_FALSE(sitef.ListaPendente());
  EXPECT_TRUE(sitef.Backups().empty());
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'E'"), "1") << "the sale, once";
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND status = 'C'"), "0");
  for (const std::string& t : Textos()) EXPECT_NE(t.find_first_not_of(" \r\n"), std::string::npos) << "no empty message";
}

INSTANTIATE_TEST_SUITE_P(Casos, RespostasPerdidasSiTefCaso,
                         ::testing::Range(size_t{0}, std::size(kCasosSiTef)),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           // The row's words joined, each capitalised, their accents dropped.
                           std::string nome;
                           bool inicio = true;
                           const std::string texto = kCasosSiTef[i.param].nome;
                           for (size_t p = 0; p < texto.size(); ++p) {
                             char c = texto[p];
                             if (static_cast<unsigned char>(c) == 0xC3 && p + 1 < texto.size()) {
                               const std::string base = "aaaaeeiooouc";
                               const std::string de = "\xA1\xA2\xA3\xA0\xA9\xAA\xAD\xB3\xB4\xB5\xBA\xA7";
                               const size_t k = de.find(texto[++p]);
                               if (k == std::string::npos) continue;
                               c = base[k];
                             }
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               inicio = true;
                               continue;
                             }
                             nome += inicio ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                             inicio = false;
                           }
                           return nome;
                         });

// The NFC-e sending at the counter × each fault the loopback SEFAZ makes after it authorised the note (an
// escaped result, HTTP 500, an empty body, malformed XML, no answer, a cut answer, a redirect, another note's
// protocol) × the consultation that follows answering or lost as well. After the program's own retry path (issuing
// the movement's note again from the movements list, as its message says), each movement holds what SEFAZ holds:
// effective with the key SEFAZ authorised, its accounts open and its stock out, and no note was sent twice.
class RespostasPerdidasNFCe : public saletest::FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    // A held answer is given up soon.
    Config("NFe", "TimeOut", "1500");
  }
  // Saída no Estoque's "Gerar NFe" on the movement, over the program's own data module.
  void EmitirPelaLista(const std::string& idMovimentacao) {
    Programa().Commit();
    TDM1 dm;
    dm.FDConnection.SetParams(Params());
    dm.FDConnection.Open();
    dm.zqMovimentacao.Open();
    ASSERT_TRUE(dm.zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{std::stoll(idMovimentacao)})}));
    dm.zqItens.Open();
    nfe::TEmissaoNFeBlo(dm.zqMovimentacao, dm.zqItens).EmitirNFe(false);
  }
};

TEST_F(RespostasPerdidasNFCe, AfterTheRetryEachMovementHoldsWhatSefazHolds) {
  const fakes::TSefazFault falhas[] = {fakes::TSefazFault::EscapedResult, fakes::TSefazFault::SoapFault500,
                                       fakes::TSefazFault::EmptyBody,     fakes::TSefazFault::MalformedXml,
                                       fakes::TSefazFault::Hold,          fakes::TSefazFault::Cut,
                                       fakes::TSefazFault::Redirect,      fakes::TSefazFault::ForeignAnswer};
  int vendas = 0;
  for (const bool consultaPerdida : {false, true}) {
    for (const fakes::TSefazFault falha : falhas) {
      SCOPED_TRACE(std::to_string(static_cast<int>(falha)) + (consultaPerdida ? ", consulta perdida" : ""));
      if (vendas > 0) {
        janela->pagamentos = {"10.00"};
        Vender("10.00");
      }
      ++vendas;
      dialogs.Clear();
      sefaz.Fault(falha);
      if (consultaPerdida) sefaz.Fault(fakes::TSefazFault::Cut);
      fin->FinalizarVenda();
      const std::string movimento = Outra("SELECT MAX(idMovimentacao) FROM movimentacao");
      const std::string stMov = Outra("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + movimento);
      EXPECT_TRUE(consultaPerdida || stMov == "E") << "the consultation that answered decided it";
      if (stMov != "E") EmitirPelaLista(movimento);

      Conn().Commit();
      db::TQuery q(Conn(), "SELECT stMov, chaveNfe FROM movimentacao ORDER BY idMovimentacao");
      q.Open();
      std::set<std::string> chaves;
      for (; !q.Eof(); q.Next()) {
        const std::string chave = q.Field(1).AsString();
        EXPECT_EQ(q.Field(0).AsString(), "E") << chave;
        EXPECT_EQ(sefaz.Note(chave).cStat, 100) << chave;
        chaves.insert(chave);
      }
      EXPECT_EQ(chaves.size(), static_cast<size_t>(vendas));
      // A note sent again is the same note, which SEFAZ answers as a duplicate: no sale has a second one.
      std::set<std::string> enviadas;
      for (const fakes::TSefazRequest& r : sefaz.RequestsOf("NfeAutorizacao")) {
        const size_t p = r.dataMessage.find("Id=\"NFe");
        if (p != std::string::npos) enviadas.insert(r.dataMessage.substr(p + 7, 44));
      }
      EXPECT_EQ(enviadas, chaves) << "one note a sale";
      EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status = 'C'"), "0");
      EXPECT_EQ(Outra("SELECT CAST(estoque AS SIGNED) FROM produtos_estoque WHERE idProduto = 101"),
                std::to_string(100 - vendas));
      for (const std::string& t : Textos()) EXPECT_NE(t.find_first_not_of(" \r\n"), std::string::npos);
    }
  }
}

}  // namespace
