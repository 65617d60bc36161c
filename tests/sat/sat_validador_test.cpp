// The SAT service's payment-validator calls against the simulated integrator program in real time, and its
// time-out in simulated time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "fakes/integrator/integrator_simulator.h"
#include "sat/integrador.h"
#include "sat/integrador_programa.h"
#include "sat/sat_dazo.h"
#include "sat/dazo_sat_fixture.h"
#include "sat/sat_integrador.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChaveDoValidador = "chave-do-contribuinte";
constexpr const char* kCnpjEmitente = "14200166000166";

// Pins how a card brand text becomes its code. A known name is found in any letter case and inside
// a longer text, so "HIPERCARD ELO" gives 6. A number is trimmed and kept, as " 5 " gives 5, but
// 0, -3 and 12 fall outside the codes and give 99, as do an unknown name and an empty text.
TEST(CodigoBandeiraTeste, NumerosENomes) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"Mastercard Débito", "2"}, {"elo", "6"},   {"7", "7"},     {"12", "99"},      {"PIX", "99"},
      {"HIPERCARD ELO", "6"},     {"visa", "1"},  {"0", "99"},    {"-3", "99"},      {"Maestro", "2"},
      {"American Express", "3"},  {"cabal", "9"}, {" 5 ", "5"},   {"", "99"},        {"Sorocred", "4"},
  };
  for (const auto& [texto, codigo] : casos) EXPECT_EQ(sat::CodigoBandeira(texto), codigo) << texto;
}

// Gives each test its own temporary folder for settings, exchange files and journal, and drops the
// shared service and settings instances on both sides of the test, so that no configuration passes
// from one test to the next.
class SatValidadorTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(Pasta.Path().string() + "/");
    ArquivoConfig.clear();
    TConfigIni::DeleteInstance();
    sat::TSat::DeleteInstance();
  }
  // The program is stopped first, while its folders still exist. The clock and sleep handlers are
  // cleared because the time-out test sets lambdas that hold a reference to a local of its own
  // body, which later tests must not reach.
  void TearDown() override {
    Programa.Parar();
    sat::TSat::DeleteInstance();
    SetTickSource(nullptr);
    SetSleepHandler(nullptr);
    TConfigIni::DeleteInstance();
    SetApplicationFolder("");
  }

  // The text in modo is added after the validator key line, one setting per line, so an empty text
  // leaves just the key. ASSERT_TRUE needs a void function, and on failure it returns from this
  // helper, not from the calling test.
  void IniciarPrograma(const std::string& modo) {
    ASSERT_TRUE(Programa.Iniciar(VELMORA_INTEGRADOR_SIMULADO, Pasta.Path() / "in", Pasta.Path() / "out",
                                 Pasta.Path() / "modo.txt", std::string("chave_validador=") + kChaveDoValidador + "\n" + modo,
                                 Pasta.Path() / "diario.txt"));
  }

  // The service of that back-end on the exchange folders, with the validator key.
  std::shared_ptr<sat::TSat> Servico(bool mfe = true, const std::string& chave = kChaveDoValidador) {
    std::shared_ptr<sat::TSat> s = mfe ? sat::TSatIntegrador::GetInstance() : sat::TSatDAZo::GetInstance();
    sat::TConfigSat c;
    // The model goes with the class picked above: the integrator model for TSatIntegrador, the
    // device library model for TSatDAZo.
    c.Modelo = mfe ? sat::mfe_Integrador_XML : sat::smDinamico_cdecl;
    c.Emitente.CNPJ = kCnpjEmitente;
    c.versaoDadosEnt = "0.07";
    // These must be the same two folders that IniciarPrograma hands to the program, or commands
    // and answers never meet.
    c.DirInput = (Pasta.Path() / "in").string();
    c.DirOutput = (Pasta.Path() / "out").string();
    c.ChaveAcessoValidador = chave;
    s->SetConfigSat(&c);
    return s;
  }

  // Reads the journal file again on each call, so a vector taken earlier does not grow. Tests call
  // it anew after sending more commands.
  std::vector<integradorteste::TComandoDiario> Diario() const {
    return integradorteste::LerDiarioPrograma(Pasta.Path() / "diario.txt");
  }

  // Declared before Programa so that it is destroyed after it: the folder outlives the object that
  // runs a program inside it.
  testsupport::TempDir Pasta;
  integradorteste::TIntegradorPrograma Programa;
};

TEST_F(SatValidadorTeste, EnviarPagamentoGuardaOIdENomeiaOPedido) {
  IniciarPrograma("");
  std::shared_ptr<sat::TSat> s = Servico();
  satteste::TAmpulhetaRegistrada ampulheta;
  std::string msg;
  ASSERT_TRUE(s->EnviarPagamento("REQ-77", "POS-SERIAL-9", "00001234", 150.75, 200.5, msg)) << msg;
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  EXPECT_EQ(msg, fakes::kMensagemPagamentoEnviado);
  EXPECT_EQ(s->GetRespVPFE().IdPagamento, "1001");
  EXPECT_EQ(s->GetRespVPFE().MensagemRetorno, msg);
  // The answer is one object owned by the service, not a copy per call, and the ISat interface
  // leads to the same one. A reference to it therefore shows what later calls write.
  EXPECT_EQ(&s->GetRespVPFE(), &s->GetRespVPFE());
  ISat& servico = *s;
  EXPECT_EQ(&servico.GetRespVPFE(), &s->GetRespVPFE());

  const std::vector<integradorteste::TComandoDiario> diario = Diario();
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0].metodo, "EnviarPagamento");
  // The whole map is compared, so an extra or missing parameter fails too. The Cnpj comes from the
  // configured issuer, and the last four flags and texts, with the currency, are supplied by the
  // service and not by the caller. The amount 200.5 is sent with two decimals, as 200.50.
  const std::map<std::string, std::string> esperado = {
      {"chaveAcessoValidador", kChaveDoValidador}, {"ChaveRequisicao", "REQ-77"},
      {"Estabelecimento", "00001234"},             {"SerialPos", "POS-SERIAL-9"},
      {"Cnpj", kCnpjEmitente},                     {"IcmsBase", "150.75"},
      {"ValorTotalVenda", "200.50"},               {"HabilitarMultiplosPagamentos", "true"},
      {"HabilitarControleAntiFraude", "false"},    {"CodigoMoeda", "BRL"},
      {"EmitirCupomNFCE", "false"},                {"OrigemPagamento", "Mesa 999"},
  };
  EXPECT_EQ(diario[0].valores, esperado);

  // A key the validator does not know: its refusal, no exception.
  sat::TSat::DeleteInstance();
  // The instance is dropped before Servico runs again, so the second key goes into a new service
  // while the program keeps expecting the first one.
  s = Servico(true, "outra-chave");
  EXPECT_FALSE(s->EnviarPagamento("REQ-77", "POS-SERIAL-9", "00001234", 10, 10, msg));
  // A refusal is still an answer, and its absent payment number reads as 0. With no answer at all
  // the field stays empty, as the time-out test shows.
  EXPECT_EQ(s->GetRespVPFE().IdPagamento, "0");
}

TEST_F(SatValidadorTeste, VerificarStatusEsperaAFilaELeOCartao) {
  // One queue item makes the first valid status call answer with the queue text and the second
  // with the card data.
  IniciarPrograma("itens_fila=1\nultimos_digitos=123\ntipo_cartao=Mastercard Crédito");
  std::shared_ptr<sat::TSat> s = Servico();
  std::string msg;
  // The id must be a number. "abc" is turned down before any command is written, which the empty
  // journal below confirms.
  EXPECT_FALSE(s->VerificarStatusValidador("abc", msg));
  // A search backwards from position 0 can match just at the start, so this tests the prefix. The
  // size check after it then requires a reason behind the prefix.
  EXPECT_EQ(msg.rfind("Erro verificar status.\r", 0), 0u) << msg;
  EXPECT_GT(msg.size(), std::string("Erro verificar status.\r").size());
  EXPECT_TRUE(Diario().empty());

  // Still in the validator's queue.
  EXPECT_FALSE(s->VerificarStatusValidador("1001", msg));
  // Waiting in the queue is reported as false with the queue text as message, without the error
  // prefix, so a caller can tell it from a failure and ask again.
  EXPECT_EQ(msg, "queue item 1001");

  satteste::TAmpulhetaRegistrada ampulheta;
  ASSERT_TRUE(s->VerificarStatusValidador("1001", msg)) << msg;
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  using K = fakes::TCartaoSimulado;
  EXPECT_EQ(msg, K::CodigoAutorizacao);
  const sat::TRespVPFE& r = s->GetRespVPFE();
  // The id asked about is not copied into the answer: 1001 went in and this field is empty.
  EXPECT_EQ(r.IdPagamento, "");
  EXPECT_EQ(r.CodigoAutorizacao, K::CodigoAutorizacao);
  EXPECT_EQ(r.BinCartao, K::Bin);
  EXPECT_EQ(r.DonoCartao, K::DonoCartao);
  EXPECT_EQ(r.DataExpiracao, K::DataExpiracao);
  EXPECT_EQ(r.InstituicaoFinanceira, K::InstituicaoFinanceira);
  EXPECT_EQ(r.CodigoPagamento, K::CodigoPagamento);
  EXPECT_EQ(r.NumParcelas, K::Parcelas);
  // The digits travel as a number, which drops leading zeros. The service pads them back to four
  // places, so 123 becomes "0123".
  EXPECT_EQ(r.UltimosQuatroDigitos, "0123");
  EXPECT_EQ(r.ValorPagamento, Currency::Parse("150.75"));
  EXPECT_EQ(r.TipoPagamento, "2");
  EXPECT_EQ(r.MensagemRetorno, msg);
  const std::vector<integradorteste::TComandoDiario> diario = Diario();
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_EQ(diario[1].metodo, "VerificarStatusValidador");
  EXPECT_EQ(diario[1].valores.at("idFila"), "1001");
  EXPECT_EQ(diario[1].valores.at("cnpj"), kCnpjEmitente);
}

TEST_F(SatValidadorTeste, StatusDoPosERespostaFiscal) {
  IniciarPrograma("");
  // The SAT-device back-end reaches the validator through the same integrator.
  std::shared_ptr<sat::TSat> s = Servico(false);
  std::string msg;
  ASSERT_TRUE(s->EnviarStatusValidador("1001", "AUT-5", "412345", "JOSE", "11/30", "BANCO X", "duas", "PG-1", 80.5,
                                       "6", "0042", msg))
      << msg;
  EXPECT_EQ(msg, "Arquivo processado");
  const sat::TRespVPFE& r = s->GetRespVPFE();
  EXPECT_EQ(r.IdPagamento, "1001");
  EXPECT_EQ(r.CodigoAutorizacao, "AUT-5");
  EXPECT_EQ(r.BinCartao, "412345");
  EXPECT_EQ(r.DonoCartao, "JOSE");
  EXPECT_EQ(r.DataExpiracao, "11/30");
  EXPECT_EQ(r.InstituicaoFinanceira, "BANCO X");
  // "duas" is not a number, yet the call succeeds and the instalments become 0, both here and in
  // the command sent. The last digits are stricter, as the "12a" case further down shows.
  EXPECT_EQ(r.NumParcelas, 0);
  EXPECT_EQ(r.CodigoPagamento, "PG-1");
  EXPECT_EQ(r.ValorPagamento, Currency::Parse("80.5"));
  EXPECT_EQ(r.TipoPagamento, "6");
  EXPECT_EQ(r.UltimosQuatroDigitos, "0042");
  EXPECT_EQ(r.MensagemRetorno, msg);
  std::vector<integradorteste::TComandoDiario> diario = Diario();
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0].metodo, "EnviarStatusPagamento");
  EXPECT_EQ(diario[0].valores.at("Parcelas"), "0");
  // The command carries the number 42, while the stored answer above keeps the four characters
  // "0042".
  EXPECT_EQ(diario[0].valores.at("UltimosQuatroDigitos"), "42");
  EXPECT_EQ(diario[0].valores.at("idFila"), "1001");
  EXPECT_EQ(diario[0].valores.at("ValorPagamento"), "80.50");

  // The fiscal answer leaves the card data alone.
  ASSERT_TRUE(s->RespostaFiscal("1001", std::string(44, '3'), "000123", "AUT-5", "6", "BANCO X", "CUPOM 1 & 2",
                                "55", msg))
      << msg;
  EXPECT_EQ(msg, "Arquivo processado");
  EXPECT_EQ(s->GetRespVPFE().CodigoAutorizacao, "AUT-5");
  EXPECT_EQ(s->GetRespVPFE().MensagemRetorno, "Arquivo processado");
  diario = Diario();
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_EQ(diario[1].metodo, "RespostaFiscal");
  // The service wraps the receipt text in CDATA marks, and the program reads those marks back as
  // part of the value, with the ampersand intact.
  EXPECT_EQ(diario[1].valores.at("ImpressaoFiscal"), "<![CDATA[CUPOM 1 & 2]]>");
  EXPECT_EQ(diario[1].valores.at("CNPJ"), kCnpjEmitente);
  EXPECT_EQ(diario[1].valores.at("ChaveAcesso"), std::string(44, '3'));
  EXPECT_EQ(diario[1].valores.at("NumeroDocumento"), "55");

  // Texts that must be numbers.
  EXPECT_FALSE(s->EnviarStatusValidador("1001", "A", "", "", "", "", "1", "", 1, "1", "12a", msg));
  EXPECT_EQ(msg.rfind("Erro enviar status.\r", 0), 0u) << msg;
  // The failed call leaves neither its own "A" nor the earlier "AUT-5" behind, so old card data
  // cannot be taken for the result of this call.
  EXPECT_EQ(s->GetRespVPFE().CodigoAutorizacao, "");
  // The "x" is what fails here: the time-out test passes the same empty texts with id "1" and gets
  // as far as waiting for an answer.
  EXPECT_FALSE(s->RespostaFiscal("x", "", "", "", "", "", "", "", msg));
  EXPECT_EQ(msg.rfind("Erro resposta fiscal.\r", 0), 0u) << msg;
  EXPECT_EQ(Diario().size(), 2u);
}

TEST_F(SatValidadorTeste, ChavesECartaoNaoChegamAoLog) {
  IniciarPrograma("");
  std::shared_ptr<sat::TSat> s = Servico();
  std::string texto;
  s->Integrador().OnGravarLog = [&texto](const std::string& linha, bool& tratado) {
    texto += linha + "\n";
    tratado = true;
  };
  std::string msg;
  ASSERT_TRUE(s->EnviarPagamento("REQ-SIGILOSA", "POS-1", "00001234", 10, 10, msg)) << msg;
  ASSERT_TRUE(s->EnviarStatusValidador("1001", "AUT-5", "498765", "JOAQUIM", "07/31", "BANCO X", "1", "PG-1", 10,
                                       "6", "9876", msg))
      << msg;
  // Checked before the absences below, which an empty log would also satisfy.
  ASSERT_NE(texto.find("EnviarPagamento"), std::string::npos) << texto;
  for (const char* segredo : {kChaveDoValidador, "REQ-SIGILOSA", "498765", "JOAQUIM", "07/31", "9876"})
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
}

TEST_F(SatValidadorTeste, SemRespostaDoIntegradorCadaChamadaFalhaComSeuPrefixo) {
  // No program is started in this test, so it creates the exchange folders itself and nothing ever
  // answers.
  fs::create_directories(Pasta.Path() / "in");
  fs::create_directories(Pasta.Path() / "out");
  int64_t ms = 0;
  // Time moves just when the code sleeps: each pause is added to the clock. The two handlers
  // belong together, since a wait measured on a clock that stands still would not reach its limit.
  SetTickSource([&ms] { return ms; });
  SetSleepHandler([&ms](int pausa) { ms += pausa; });
  std::shared_ptr<sat::TSat> s = Servico();
  satteste::TAmpulhetaRegistrada ampulheta;
  std::string msg;
  EXPECT_FALSE(s->EnviarPagamento("R", "S", "E", 1, 1, msg));
  EXPECT_EQ(msg, "Erro Enviar Pagamento.\rSem Resposta do Integrador");
  // The ids and digits from here on are valid numbers, so that each call gets past its parsing and
  // fails on the missing answer instead.
  EXPECT_FALSE(s->VerificarStatusValidador("1", msg));
  EXPECT_EQ(msg, "Erro verificar status.\rSem Resposta do Integrador");
  EXPECT_FALSE(s->EnviarStatusValidador("1", "A", "", "", "", "", "1", "", 1, "1", "1", msg));
  EXPECT_EQ(msg, "Erro enviar status.\rSem Resposta do Integrador");
  EXPECT_FALSE(s->RespostaFiscal("1", "", "", "", "", "", "", "", msg));
  EXPECT_EQ(msg, "Erro resposta fiscal.\rSem Resposta do Integrador");
  // Four calls show the hourglass four times, and the level back at 0 means that it is restored on
  // the failing path too.
  EXPECT_EQ(ampulheta.Mostrada, 4);
  EXPECT_EQ(ampulheta.Nivel, 0);
  EXPECT_EQ(s->GetRespVPFE().IdPagamento, "");
}

}  // namespace
