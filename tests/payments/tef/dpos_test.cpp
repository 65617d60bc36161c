/*
 * Runs the TDPOS back-end against a simulated DPOSDRV library and checks what it sends, stores,
 * prints and reports. A test fills the controle map, and Servico writes it to the control file,
 * clears the journal and creates a back-end, so a change to the map has no effect until Servico is
 * called again. The library finds that file through an environment variable and journals its loads
 * and calls, which Chamadas reads back. Receipts pass through a shared folder known to both sides.
 */
#include "payments/tef/dpos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config_ini.h"
#include "base/ini_file.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> LerLinhas(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> r;
  std::string l;
  while (std::getline(in, l)) r.push_back(l);
  return r;
}

class TDPOSTest : public ::testing::Test {
 protected:
  // The receipt folder is set twice, in the configuration for the back-end and under "pasta" for
  // the library; the two must agree for a receipt to be found. The entries put in controle here
  // are defaults that a test may override before calling Servico.
  void SetUp() override {
    SetApplicationFolder(dir.Path().string() + "/");
    fs::create_directories(cupons);
    TConfigIni::GetInstance().TEF().SetCaminhoCupom(cupons.string());
    TConfigIni::GetInstance().TEF().SetPDV(1);
    controle["diario"] = diario.string();
    controle["pasta"] = cupons.string();
    controle["pdv"] = "1";
    controle["controle"] = "000123";
    controle["cupom"] = "VIA CLIENTE|VALOR 10,00";
    setenv("DTEF_FAKE_CONTROLE", arquivoControle.string().c_str(), 1);
  }
  void TearDown() override { unsetenv("DTEF_FAKE_CONTROLE"); }
  // Writes the control file and gives a back-end over the given build of the library.
  std::unique_ptr<TDPOS> Servico(const std::string& variante = "completa") {
    std::ofstream out(arquivoControle);
    for (const auto& [k, v] : controle) out << k << "=" << v << "\n";
    // Closed explicitly so that the buffered lines are on disk before the library can read them.
    out.close();
    // Without this, front() in a test that calls Servico twice would still show the first
    // back-end's call.
    fs::remove(diario);
    auto s = std::make_unique<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/" + variante + "/DPOSDRV.so");
    // Pending transactions are kept in the temporary folder, so a test starts without any left by
    // another.
    s->GetTransacoesEfetuadas().SetArquivoDeDados((dir / "pendentes.ini").string());
    return s;
  }
  // The journal's calls, without the loads.
  std::vector<std::string> Chamadas() {
    std::vector<std::string> r;
    // Loads and unloads surround the operations, so leaving them out lets tests compare positions
    // and whole lists of calls.
    for (const std::string& l : LerLinhas(diario))
      if (l != "load" && l != "unload") r.push_back(l);
    return r;
  }
  static TTransacao Transacao(TTipoTransacao tipo, TTipoOperacao op, const char* valor, int parcelas = 1) {
    TTransacao t;
    t.Tipo = tipo;
    t.TipoOperacao = op;
    t.Valor = Currency::Parse(valor);
    t.NumeroParcelas = parcelas;
    t.NomeFormaPG = "[03] Cartão";
    return t;
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado;
  testsupport::TempDir dir;
  // These paths are built from dir and therefore have to be declared after it.
  fs::path cupons = dir / "cupons", diario = dir / "diario.txt", arquivoControle = dir / "controle.txt";
  std::map<std::string, std::string> controle;
};

TEST_F(TDPOSTest, CreditoAVistaEnviaOsCamposEGuardaATransacao) {
  controle["logext.51"] = "000000000150";
  auto s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV, "1234.56")));
  // The amount travels as cents in twelve digits, so 1234.56 becomes 000000123456. The field after
  // the coupon number is empty because no control number exists yet.
  EXPECT_EQ(Chamadas().front(),
            "TransacaoCartaoCreditoCompleta(000000123456|000000||AV|01|000000000000|000000000000|N|)");
  EXPECT_EQ(s->NumControle(), "000123");
  EXPECT_EQ(s->TipoImpressao(), tiVenda);
  const auto& lista = s->GetTransacoesEfetuadas();
  ASSERT_EQ(lista.Count(), 1);
  EXPECT_EQ(lista[0].NumeroControle, "000123");
  // The bar in the scripted receipt separates its lines.
  EXPECT_EQ(lista[0].Comprovante1Via, (std::vector<std::string>{"VIA CLIENTE", "VALOR 10,00"}));
  // The stored amount is net of the value in logext.51: 150 cents off 1234.56 leaves 1233.06.
  EXPECT_EQ(lista[0].ValorOperacao, Currency::Parse("1233.06"));
  EXPECT_EQ(lista[0].FormaPgto, "[03] Cartão");
  EXPECT_EQ(TIniFile((dir / "pendentes.ini").string()).ReadString("GERAL", "QTDE", ""), "1");
  // The short number 123 finds the transaction stored as 000123, so the lookup evens out the
  // leading zeros.
  EXPECT_EQ(s->GetImpressao("123"), lista[0].Comprovante1Via);
}

TEST_F(TDPOSTest, DebitoParceladoEmNovembroPedeTresMeses) {
  // The month arithmetic as the back-end does it, from the real date, checked against November's expectation.
  auto s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toPA, "90", 3)));
  const TDateParts hoje = DecodeDate(Date());
  std::vector<std::string> esperadas;
  for (int i = 1; i <= 3; ++i) {
    // Working with months from zero lets the division carry the year. In November, i = 1 gives 11
    // % 12 + 1 = 12 in the same year, and i = 2 gives 12 % 12 + 1 = 1 with 12 / 12 = 1 year added.
    int mes = (hoje.month - 1 + i) % 12 + 1, ano = hoje.year + (hoje.month - 1 + i) / 12;
    char data[32];
    std::snprintf(data, sizeof data, "01%02d%04d", mes, ano);
    // The first instalment is sent without a control number; the second and third carry the one
    // returned for the first.
    esperadas.push_back("TransacaoCartaoDebitoCompleta(000000009000|000000|" + std::string(i == 1 ? "" : "000123") +
                        "|PC|03|0" + std::to_string(i) + "|" + data + "|000000000000|000000000000|N|)");
  }
  auto chamadas = Chamadas();
  // Only the three instalment calls are compared. If fewer were made, resize would add empty
  // strings and the comparison would fail.
  chamadas.resize(3);
  EXPECT_EQ(chamadas, esperadas);
  // In November the second instalment falls in January, so the year change is also checked against
  // a literal date.
  if (hoje.month == 11) {
    EXPECT_NE(chamadas[1].find("|0101" + std::to_string(hoje.year + 1) + "|"), std::string::npos);
  }
}

TEST_F(TDPOSTest, DebitoAVistaEPreDatado) {
  auto s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toAV, "10")));
  // An immediate debit has no due date and sends eight zeros in its place.
  EXPECT_NE(Chamadas().front().find("|AV|01|01|00000000|"), std::string::npos);
  auto t = Transacao(ttDebito, toPD, "10");
  t.Data = EncodeDate(2026, 3, 7);
  s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(t));
  // The date goes out as day, month and year, so 7 March 2026 is 07032026.
  EXPECT_NE(Chamadas().front().find("|PD|01|01|07032026|"), std::string::npos);
}

TEST_F(TDPOSTest, VoucherEPrivateLabel) {
  auto s = Servico();
  auto t = Transacao(ttVoucher, toAV, "15.20");
  t.COO = 77;
  ASSERT_TRUE(s->EfetuaTransacao(t));
  // Amount and coupon number are both filled with zeros on the left: 15.20 becomes 000000001520
  // and 77 becomes 000077.
  EXPECT_EQ(Chamadas().front(), "TransacaoCartaoVoucherCompleta(000000001520|000077||)");
  s = Servico();
  // This type is refused by the back-end itself, so the journal stays empty.
  EXPECT_FALSE(s->EfetuaTransacao(Transacao(ttPrivateLabel, toAV, "1")));
  EXPECT_TRUE(Chamadas().empty());
}

TEST_F(TDPOSTest, ABibliotecaECarregadaELiberadaEmCadaOperacao) {
  auto s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV, "1")));
  EXPECT_TRUE(s->Confirmacao(ttCredito, "123"));
  EXPECT_TRUE(s->FinalizaTransacao());
  const auto diarioLido = LerLinhas(diario);
  ASSERT_GE(diarioLido.size(), 2u);
  // Three operations, three loads and three unloads: the library is not kept open between them, so
  // state cannot be assumed to survive inside it.
  EXPECT_EQ(std::count(diarioLido.begin(), diarioLido.end(), "load"), 3);
  EXPECT_EQ(std::count(diarioLido.begin(), diarioLido.end(), "unload"), 3);
  EXPECT_EQ(diarioLido.back(), "unload");
}

TEST_F(TDPOSTest, CodigosDeRetorno) {
  {
    // The same return code is treated differently by type: 11 raises an exception for credit but
    // only gives false for debit. Code 5 gives false for credit.
    controle["codigo.TransacaoCartaoCreditoCompleta"] = "11";
    auto s = Servico();
    try {
      s->EfetuaTransacao(Transacao(ttCredito, toAV, "1"));
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TDPOS.EfetuaTransacao\rTransação não efetuada.");
    }
  }
  {
    controle["codigo.TransacaoCartaoDebitoCompleta"] = "11";
    auto s = Servico();
    EXPECT_FALSE(s->EfetuaTransacao(Transacao(ttDebito, toAV, "1")));
  }
  {
    controle["codigo.TransacaoCartaoCreditoCompleta"] = "5";
    auto s = Servico();
    // A file with a zero count is put in place first, so the check below can show that a refused
    // transaction leaves it unchanged.
    std::ofstream(dir / "pendentes.ini") << "[GERAL]\nQTDE=0\n";
    EXPECT_FALSE(s->EfetuaTransacao(Transacao(ttCredito, toAV, "1")));
    EXPECT_EQ(s->GetTransacoesEfetuadas().Count(), 0);
    EXPECT_EQ(LerLinhas(dir / "pendentes.ini"), (std::vector<std::string>{"[GERAL]", "QTDE=0"}));
  }
}

TEST_F(TDPOSTest, BibliotecaAusente) {
  // With no library to load, a payment reports false and opening or closing the day still reports
  // true, while confirming, finishing and reprinting raise an exception.
  TDPOS s((dir / "nao_existe.so").string());
  EXPECT_FALSE(s.EfetuaTransacao(Transacao(ttCredito, toAV, "1")));
  EXPECT_TRUE(s.InicializaDia());
  EXPECT_TRUE(s.FinalizaDia());
  try {
    s.Confirmacao(ttCredito, "1");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TDPOS.Confirmacao\rTransação não efetuada.");
  }
  EXPECT_THROW(s.FinalizaTransacao(), Exception);
  EXPECT_THROW(s.ReimpressaoCupom(), Exception);
}

TEST_F(TDPOSTest, BuildSemUmaFuncaoDa11SoNela) {
  // This build lacks one function. Only the operation that needs it fails, and the next one works
  // on the same object.
  auto s = Servico("sem_resumo");
  EXPECT_THROW(s->TransacaoResumoVendas("1"), Exception);
  EXPECT_TRUE(s->ConsultaParcelas("1"));
  // Here the control number is filled with blanks on the right to six characters, unlike the
  // zero-filled coupon number.
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoConsultaParcelas(1     )"}));
}

TEST_F(TDPOSTest, OutrasOperacoes) {
  controle["cancelamento"] = "000456";
  controle["codigo.TransacaoResumoVendas"] = "3";
  controle["codigo.ConfirmaCartaoDebito"] = "2";
  auto s = Servico();
  EXPECT_TRUE(s->Confirmacao(ttVoucher, "123"));
  EXPECT_FALSE(s->Confirmacao(ttDebito, "123"));
  // The scripted code 3 does not turn this result into false, whereas code 2 does so for the debit
  // confirmation above.
  EXPECT_TRUE(s->TransacaoResumoVendas("9"));
  // One cancellation makes two library calls, the cancellation and then ConfirmaCartao, both with
  // the original number. Afterwards NumControle holds the new number 000456.
  EXPECT_TRUE(s->CancelamentoPagamento("123"));
  EXPECT_EQ(s->NumControle(), "000456");
  EXPECT_EQ(s->TipoImpressao(), tiCancelamento);
  EXPECT_EQ(s->GetImpressao(""), (std::vector<std::string>{"VIA CLIENTE", "VALOR 10,00"}));
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"ConfirmaCartaoVoucher(123   )", "ConfirmaCartaoDebito(123   )",
                                                  "TransacaoResumoVendas(9     )",
                                                  "TransacaoCancelamentoPagamento(123   )", "ConfirmaCartao(123   )"}));
  // An old receipt is left in place while the library is told to write none. The reprint has to
  // delete it first, or GetImpressao would return the old text as the new receipt.
  std::ofstream(cupons / "ULTIMO.PRN") << "velho";
  controle["pasta"] = "";
  s = Servico();
  EXPECT_TRUE(s->ReimpressaoCupom());
  EXPECT_EQ(s->TipoImpressao(), tiReimpressao);
  EXPECT_FALSE(fs::exists(cupons / "ULTIMO.PRN"));
  EXPECT_TRUE(s->GetImpressao("").empty());
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoReimpressaoCupom()"}));
  EXPECT_TRUE(s->IdentificacaoAutomacaoComercial("Velmora", "1.2"));
  EXPECT_TRUE(s->TransacaoResgatePremio(5, ""));
  auto ch = Chamadas();
  // Entry 0 is the reprint, since the journal was last cleared by Servico. Name and version are
  // filled with blanks to a fixed width.
  EXPECT_EQ(ch[1], "IdentificacaoAutomacaoComercial(Velmora             |1.2                 |1)");
  EXPECT_EQ(ch[2], "TransacaoResgatePremio(000005|      )");
}

TEST_F(TDPOSTest, NumeroDeControleQueSaiDaPastaNaoNomeiaArquivo) {
  // With the control number "../segredo", a path built from it would lead from the receipt folder
  // to this file. The payment still succeeds, but its receipt must stay empty.
  std::ofstream(dir / "segredo.001") << "fora";
  controle["controle"] = "../segredo";
  auto s = Servico();
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV, "1")));
  EXPECT_TRUE(s->GetTransacoesEfetuadas()[0].Comprovante1Via.empty());
}

TEST_F(TDPOSTest, LeituraDosLogs) {
  // The library's records are blank where it has nothing.
  const std::string kSemCnpj, kSemAut;
  struct TCaso {
    std::map<std::string, std::string> campos;
    TDadosNFCe esperado;
  };
  // The expiry reads as 12/25 from both "2512" and "1225", and as 00/00 when absent. An unknown or
  // non-numeric card brand becomes 99, and the network code is matched as text, so "00RV" works
  // while "0094" has no entry.
  const TCaso casos[] = {
      {{{"log.74", "4321"}, {"log.99", "2512"}, {"log.167", "AB1234"}, {"log.252", "0007"}, {"logext.75", "0002"},
        {"logext.120", "12345678000195"}, {"logext.170", "  MARIA SILVA  "}},
       {"12345678000195", 2, "AB1234", "000000", "Redecard", "MARIA SILVA", "12/25", "4321"}},
      {{{"log.99", "1225"}, {"log.252", "0094"}, {"logext.75", "0023"}},
       {kSemCnpj, 6, kSemAut, "000000", "Indefinida", "Indefinida", "12/25", "0000"}},
      {{{"log.252", "00RV"}, {"logext.75", "0004"}}, {kSemCnpj, 99, kSemAut, "000000", "95 Comunix Visa", "Indefinida", "00/00", "0000"}},
      {{{"log.252", "0136"}, {"logext.75", "xx"}}, {kSemCnpj, 99, kSemAut, "000000", "Sipag", "Indefinida", "00/00", "0000"}},
  };
  for (const TCaso& c : casos) {
    // controle.clear() at the end of each pass also removes the defaults, so SetUp has to fill
    // them in again before the next case is added.
    SetUp();
    for (const auto& [k, v] : c.campos) controle[k] = v;
    auto s = Servico();
    ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV, "1")));
    TDadosNFCe d = s->GetDadosNFCe();
    EXPECT_EQ(d.CNPJ, c.esperado.CNPJ);
    EXPECT_EQ(d.Bandeira, c.esperado.Bandeira);
    EXPECT_EQ(d.NumeroAutorizacao, c.esperado.NumeroAutorizacao);
    EXPECT_EQ(d.BinCartao, c.esperado.BinCartao);
    EXPECT_EQ(d.InstituicaoFinanceira, c.esperado.InstituicaoFinanceira);
    EXPECT_EQ(d.DonoCartao, c.esperado.DonoCartao);
    EXPECT_EQ(d.DataExpiracao, c.esperado.DataExpiracao);
    EXPECT_EQ(d.UltimosQuatroDigitos, c.esperado.UltimosQuatroDigitos);
    controle.clear();
  }
}

TEST(TDPOSTabelasTest, RedesEBandeiras) {
  // The tables need neither a library nor a transaction, so a default object is enough.
  TDPOS s;
  const auto& redes = s.TabelaRedes();
  ASSERT_EQ(redes.size(), 129u);
  EXPECT_EQ(redes.front(), "0001=Cielo");
  // Position and code part ways here: entry 92 is 0093, but entry 93 is 00RV. The last code is
  // 0136 in a list of 129, so an entry must be found by its code and not by index.
  EXPECT_EQ(redes[92], "0093=Cartesys 94");
  EXPECT_EQ(redes[93], "00RV=95 Comunix Visa");
  EXPECT_EQ(redes.back(), "0136=Sipag");
  // The library's brand numbers differ from those of the NFC-e, for example 5 becomes 7 and 6
  // becomes 5. Numbers without a counterpart, such as 4 and 0, become 99.
  const std::pair<int, int> bandeiras[] = {{1, 1}, {2, 2}, {3, 3}, {5, 7}, {6, 5}, {9, 8},
                                           {12, 4}, {15, 9}, {23, 6}, {4, 99}, {0, 99}};
  for (auto [biblioteca, nfce] : bandeiras) EXPECT_EQ(TDPOS::BandeiraNFCe(biblioteca), nfce) << biblioteca;
}

}  // namespace
