// Cancelling at the counter and the recent receipts of the pick lists, on the whole schema: the cancellation
// windows with both clocks pinned, the CF-e archive path, the sale in progress (with its bound CF-e), a previous
// non-fiscal sale, a previous CF-e through the SAT service over the simulated SAT library, and the NFC-e's reason.
#include "sale/cancelamento_venda_balcao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "sat/sat_config.h"
#include "payments/estorno.h"
#include "sale/cupons_recentes.h"
#include "sale/venda.h"
#include "cancelamento_fixture.h"
#include "cupom_gravado.h"
#include "finalizar_cfe_fixture.h"
#include "venda_fixture.h"

namespace {

namespace fs = std::filesystem;

using saletest::TJanelaCancelamentoRoteirizada;

// Exercises the counter cancellation and the recent-receipt lists on a real schema, with the
// scripted window supplying the document type, the chosen receipt and the bound CF-e. A call goes
// either to the sale on the screen or, when the screen is empty, to a previous receipt from the
// pick list, and the tests read the result from the dialogs, the window's reset count and the
// database rows. The derived fixture adds a simulated SAT device, so a CF-e can be issued,
// cancelled, refused or lose its answer. Both clocks stand at 10:15 on 3 March 2024, on which the
// time windows and the month folder 202403 depend.
class CancelamentoVendaBalcao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // Both configuration singletons are dropped first, so that no setting of an earlier test
    // survives.
    TConfigIni::DeleteInstance();
    TConfigSATBlo::DeleteInstance();
    // Installs the real cancellation of accounts, so the tests can check the status stored in
    // contas instead of a recorded call.
    SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
    // The company data is global; it starts from defaults and gets only the fields these tests
    // need.
    DadosEmpresa = TEmpresa();
    DadosEmpresa.CodCidade = "2304400";
    DadosEmpresa.CRT = 3;
    ProdutoArroz();
    Exec("UPDATE produtos_estoque SET estoque = 100 WHERE idProduto = 101");
    Programa().Commit();
    // The archive paths are built under this folder, so the CF-e files stay inside the test's own
    // directory.
    TConfigSATBlo::GetInstance().Sat().SetDiretorioXML(pasta.Path().string());
    // Both clocks at the same moment: the program's and the server's NOW() on the program's connection.
    Exec("SET timestamp = UNIX_TIMESTAMP('2024-03-03 10:15:00')");
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->NewVenda();
    janela = std::make_unique<TJanelaCancelamentoRoteirizada>(*venda);
    cancelamento = std::make_unique<TCancelamentoVendaBalcao>(*janela, Programa());
  }
  void TearDown() override {
    // Released in reverse order of creation, because the window refers to the sale and both work
    // on the base fixture's connection.
    cancelamento.reset();
    janela.reset();
    venda.reset();
    VendaDbTest::TearDown();
  }
  void Cupom(int64_t id, const char* tpNota, const char* stMov, const char* emissao, const std::string& chave) {
    saletest::GravarCupom(Programa(), id, tpNota, stMov, emissao, chave);
  }
  static std::string Chave(int n) { return saletest::ChaveDeTeste(n); }
  // Keeps the order of the list, so comparing keys checks the order as well as the content.
  static std::vector<std::string> Chaves(const std::vector<TCupomRecente>& cupons) {
    std::vector<std::string> r;
    for (const TCupomRecente& c : cupons) r.push_back(c.Chave);
    return r;
  }

  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TJanelaCancelamentoRoteirizada> janela;
  std::unique_ptr<TCancelamentoVendaBalcao> cancelamento;
};

TEST_F(CancelamentoVendaBalcao, TheCancelListHoldsTheEffectiveReceiptsOfTheirWindow) {
  Cupom(1, "NFCe", "E", "2024-03-02 11:15:00", Chave(1));  // 23 hours ago
  Cupom(2, "NFCe", "E", "2024-03-02 09:15:00", Chave(2));  // 25 hours ago
  Cupom(3, "NFCe", "C", "2024-03-03 09:15:00", Chave(3));  // cancelled
  Cupom(4, "CFe", "E", "2024-03-03 09:46:00", Chave(4));   // 29 minutes ago
  Cupom(5, "CFe", "E", "2024-03-03 09:44:00", Chave(5));   // 31 minutes ago
  Cupom(6, "CFe", "D", "2024-03-03 10:00:00", Chave(6));   // denied
  // Effective and only 15 minutes old, so its type alone keeps it out of both lists.
  Cupom(7, "NF1", "E", "2024-03-03 10:00:00", Chave(7));
  TCuponsRecentes cupons(Programa());
  // The rows lie on both sides of each limit: for the NFC-e, 23 hours is kept and 25 dropped; for
  // the CF-e, 29 minutes is kept and 31 dropped.
  EXPECT_EQ(Chaves(cupons.ParaCancelamento(NFCe)), std::vector<std::string>{Chave(1)});
  EXPECT_EQ(Chaves(cupons.ParaCancelamento(CFe)), std::vector<std::string>{Chave(4)});
  for (TTipoEmissaoDocumento outro : {dNaoFiscal, NFe, CF}) EXPECT_TRUE(cupons.ParaCancelamento(outro).empty());

  const TCupomRecente c = cupons.ParaCancelamento(NFCe).at(0);
  EXPECT_EQ(c.Numero, 1);
  EXPECT_EQ(c.Valor, Currency::Parse("12.50"));
  EXPECT_EQ(c.Cliente, "15 - MARIA");
  // Date and time of issue are separate fields, and only their sum gives the full moment.
  EXPECT_EQ(DateTimeToISO(c.DtEmissao + c.HrEmissao), "2024-03-02 11:15:00");
  // Year and month as six digits, the form CaminhoCFe() takes as the archive folder.
  EXPECT_EQ(c.Data(), "202403");
}

TEST_F(CancelamentoVendaBalcao, TheReprintListReadsThePeriodInOrderOfEmission) {
  Cupom(1, "CFe", "E", "2024-03-05 08:00:00", Chave(1));
  Cupom(2, "CFe", "E", "2024-03-01 00:00:00", Chave(2));
  Cupom(3, "CFe", "E", "2024-02-29 23:59:59", Chave(3));
  Cupom(4, "CFe", "E", "2024-03-31 23:59:59", Chave(4));
  Cupom(5, "NFCe", "E", "2024-03-02 10:00:00", Chave(5));
  Cupom(6, "CFe", "C", "2024-03-02 10:00:00", Chave(6));
  TCuponsRecentes cupons(Programa());
  const TDateTime inicio = EncodeDate(2024, 3, 1), fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
  // Both ends of the period are included: receipts 2 and 4 sit exactly on them, while receipt 3,
  // one second earlier, is out. The order 2, 1, 4 follows the issue time, not the id.
  EXPECT_EQ(Chaves(cupons.ParaReimpressao(CFe, inicio, fim)), (std::vector<std::string>{Chave(2), Chave(1), Chave(4)}));
  EXPECT_EQ(Chaves(cupons.ParaReimpressao(NFCe, inicio, fim)), std::vector<std::string>{Chave(5)});
  // A period whose end comes before its start gives an empty list, not an error.
  EXPECT_TRUE(cupons.ParaReimpressao(CFe, fim, inicio).empty());
  // Starting at midnight on the 5th still takes in receipt 1, issued at 08:00 that day, along with
  // receipt 4.
  const std::vector<TCupomRecente> marco = cupons.ParaReimpressao(CFe, EncodeDate(2024, 3, 5), fim);
  ASSERT_EQ(marco.size(), 2u);
  EXPECT_EQ(marco[0].Data(), "202403");
}

TEST_F(CancelamentoVendaBalcao, TheArchivePathNeedsSixDigitsOfMonthAndFortyFourOfKey) {
  const std::string chave = Chave(9);
  EXPECT_EQ(TCancelamentoVendaBalcao::CaminhoCFe("202403", chave),
            (pasta.Path() / "CF-e/Aut/202403" / (chave + "-cfe.xml")).string());
  // Two of these have the right length and fail only on their characters: "../../" has six, and
  // "../" with 41 digits has 44. A check of length alone would let them change the folder.
  const std::pair<const char*, std::string> recusados[] = {
      {"20243", chave},          {"2024031", chave},        {"2024a3", chave},        {"../../", chave},
      {"202403", chave + "1"},   {"202403", chave.substr(1)}, {"202403", "../" + chave.substr(3)},
      {"202403", ""},            {"", chave}};
  for (const auto& [data, c] : recusados) EXPECT_EQ(TCancelamentoVendaBalcao::CaminhoCFe(data, c), "") << data << " " << c;
  // Month and key are well formed here, so the path is built; the file is not there, and
  // ArquivoCFe() reports that and returns an empty path.
  EXPECT_EQ(cancelamento->ArquivoCFe("202403", chave), "");
  EXPECT_EQ(Textos(), std::vector<std::string>{"Arquivo XML não encontrado"});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
}

TEST_F(CancelamentoVendaBalcao, TheSaleInProgressIsCancelledAfterItsQuestionAndMarkedForScanntech) {
  Exec("INSERT INTO vendas (idVenda, status, tipo) VALUES (40, 'A', 'NOR')");
  Programa().Commit();
  venda->AddItem(Item("10.00", 101));
  // The id links the sale on the screen to row 40 of vendas, the row whose Scanntech mark is
  // checked.
  venda->GetDados().IdVenda = 40;
  // Answering no must leave the item on the screen and the window untouched.
  dialogs.QueueMensagem(IDNO);
  EXPECT_FALSE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar esta venda?"});
  EXPECT_EQ(venda->GetDados().Itens.Count(), 1);
  EXPECT_EQ(janela->limpezas, 0);

  Config("Scanntech", "Ativado", "True");
  dialogs.QueueMensagem(IDYES);
  EXPECT_TRUE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Outra("SELECT envioScanntech FROM vendas WHERE idVenda = 40"), "P");
  EXPECT_EQ(janela->limpezas, 1);
  // The scripted window's LimparTela() starts a new sale, which is why the items are gone.
  EXPECT_EQ(venda->GetDados().Itens.Count(), 0);
  // A sale on the screen is cancelled directly, without opening a pick list.
  EXPECT_TRUE(janela->listas.empty());

  // Without the question, and with Scanntech off, nothing is marked.
  Exec("UPDATE vendas SET envioScanntech = NULL");
  Config("Scanntech", "Ativado", "False");
  // The reset above started a new sale, so the id is set again before the second cancellation.
  venda->GetDados().IdVenda = 40;
  dialogs.Clear();
  EXPECT_TRUE(cancelamento->CancelarVendaAtual(false));
  EXPECT_TRUE(Textos().empty());
  EXPECT_EQ(Outra("SELECT envioScanntech FROM vendas WHERE idVenda = 40"), "<null>");
}

TEST_F(CancelamentoVendaBalcao, AnEmptyNonFiscalScreenSaysOnlyFiscalSalesAreCancelledHere) {
  // With no items on the screen the call turns to previous sales, and a no at that question ends
  // it without a further message.
  dialogs.QueueMensagem(IDNO);
  EXPECT_FALSE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar venda anteriores?"});
  EXPECT_EQ(janela->limpezas, 0);
  dialogs.Clear();
  // No answer is queued this time, so the default reply goes on to the check of the document type,
  // which is non-fiscal by default in the scripted window.
  EXPECT_FALSE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar venda anteriores?",
                                                "Somente vendas com NFC-e ou CF-e podem ser canceladas aqui."}));
  EXPECT_EQ(janela->limpezas, 0);
  EXPECT_TRUE(janela->listas.empty()) << "no pick list for a non-fiscal sale";
}

TEST_F(CancelamentoVendaBalcao, TheNFCeReasonIsAskedUntilItHasFifteenCharacters) {
  janela->tipo = NFCe;
  // The list closed without a choice: nothing to cancel, the window commits and resets.
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  EXPECT_EQ(janela->listas, std::vector<std::string>{"cancelamento:" + std::to_string(NFCe)});
  // Closing the list without a choice still resets the window once, and the later checks of this
  // test expect the count to stay at 1.
  EXPECT_EQ(janela->limpezas, 1);

  janela->escolhido = TCupomEscolhido{Chave(1), "202403"};
  Cupom(1, "NFCe", "E", "2024-03-03 09:00:00", Chave(1));
  dialogs.Clear();
  dialogs.QueueTexto(std::string("   Desistência  "));  // 11 characters once trimmed
  dialogs.QueueTexto(std::string("Cliente desisti"));   // 15
  // The emitter is not configured: the 15-character reason goes on to the factory, which gives none.
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  const auto pedidos = dialogs.CallsOf(TDialogCallKind::InputTexto);
  // Two prompts: the short reason was turned down and the one with exactly 15 characters was
  // accepted.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].Texto, "Informe o motivo do cancelamento.");
  EXPECT_EQ(pedidos[0].Titulo, "Venda Balcão");
  EXPECT_EQ(pedidos[1].Detalhe, "Desistência") << "the trimmed text is offered again";
  EXPECT_EQ(janela->limpezas, 1);

  dialogs.Clear();
  dialogs.QueueTexto(std::string("Cliente desist"));  // 14
  // No value stands for the operator closing the prompt. It ends the questions, where another
  // short text would bring a third.
  dialogs.QueueTexto(std::nullopt);
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputTexto).size(), 2u);
  EXPECT_EQ(janela->limpezas, 1) << "a cancelled reason commits nothing";
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE idMovimentacao = 1"), "E");
}

// A SAT device over the simulated library, a sale of 10.00 paid in cash, and its CF-e issued and archived.
class CancelamentoCFe : public CancelamentoVendaBalcao {
 protected:
  void SetUp() override {
    CancelamentoVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    // Replaces the numbering table with a single CF-e series that has no last number yet.
    Exec("DELETE FROM aidfs");
    Exec("INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('CFe', '1', 'CFE', 999, NULL)");
    Programa().Commit();
    sat.Iniciar(pasta.Path());
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    janela->tipo = CFe;
  }
  void TearDown() override {
    // The device is shut down before the base fixture whose folder it was started in.
    sat.Desligar();
    CancelamentoVendaBalcao::TearDown();
  }
  // The sale's CF-e issued by the SAT service; with gravar, its movement and account written as the finish
  // does. The receipt as a pick list returns it.
  TCupomEscolhido Emitir(bool gravar) {
    // One item of 10.00 paid with 10.00 in cash, so the payment covers the sale exactly.
    venda->AddItem(Item("10.00", 101));
    auto l = std::make_unique<TFormaPgtoDto>();
    l->Valor = Currency::Parse("10.00");
    l->fTipoNFCe = TTipoNFCe::Dinheiro;
    l->CodTipoPg = l->CodTipoPgLanc = "01";
    l->Descricao = "DINHEIRO";
    l->Tipo = TTipoFormaPgto::Entrada;
    linhas.Add(std::move(l));
    venda->SetPagamento(&linhas);
    // The order counts: the sale is prepared and committed before the device is called, and only
    // an issued CF-e can go on to Finalizar().
    EXPECT_FALSE(venda->PreFinalizar(CFe).HasError);
    Programa().Commit();
    EXPECT_TRUE(ServicoSat->EnviarVenda(venda->GetSAT()));
    // The key is copied now, because NewVenda() below starts a fresh sale. The month matches the
    // pinned clock, so it names the folder of the archived file.
    const TCupomEscolhido cupom{venda->GetSAT().Chave, "202403"};
    // Without gravar the sale stays on the screen with its CF-e issued but no movement written,
    // the state the bound-CF-e test needs.
    if (gravar) {
      const TReturnBoolean r = venda->Finalizar(CFe);
      EXPECT_FALSE(r.HasError) << r.Mensage;
      Programa().Commit();
      venda->NewVenda();
    }
    return cupom;
  }
  int Chamadas(const char* funcao) const { return sat.Chamadas(funcao); }
  // The simulated device refuses to cancel anything but its last CF-e.
  void EsquecerUltimoCFe() {
    // With no last key recorded, the device answers a cancellation as if the receipt were not its
    // latest.
    sat.Alterar([](fakes::sat::TEstadoSAT& e) { e.valores.erase("ultima_chave"); });
  }

  saletest::TSatSimulado sat;
  // SetPagamento() takes the address of this list, so it has to outlive the sale; as a member it
  // lasts beyond the TearDown() that releases the sale.
  TListaFormaPgto linhas{true};
};

TEST_F(CancelamentoCFe, APreviousCFeIsCancelledWithItsMovementAndAccountsAndItsExtractOffered) {
  const TCupomEscolhido cupom = Emitir(true);
  // Confirms the starting state, so that the "C" found later is the work of the cancellation.
  ASSERT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"),
            "CFe:E");
  janela->escolhido = cupom;
  TConfigIni::GetInstance().SetImpComprovante(false);
  // Yes to the cancellation, then no to the print offered after it.
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDNO);
  EXPECT_TRUE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar venda anteriores?",
                                                "CFe cancelado com sucesso, deseja imprimir o cancelamento?"}));
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 1);
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"), "C");
  // A single "C" from the distinct statuses means that accounts exist and none of them has another
  // status.
  EXPECT_EQ(Outra("SELECT GROUP_CONCAT(DISTINCT status) FROM contas"), "C");
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_EQ(janela->listas, std::vector<std::string>{"cancelamento:" + std::to_string(CFe)});
}

TEST_F(CancelamentoCFe, ARefusedCFeIsToldAndTheWindowStillCommitsAndResets) {
  const TCupomEscolhido cupom = Emitir(true);
  EsquecerUltimoCFe();
  janela->escolhido = cupom;
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1], "Erro ao Cancelar CFe\r7007 - Cupom não pode ser cancelado: não é o último cupom emitido");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"), "E");
  // A refused CF-e resets the window even though the movement stays at "E"; the refused NFC-e does
  // not reset it.
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(CancelamentoCFe, ALostOrUnreadableCancellationAnswerIsSettledByTheSessionConsultation) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  for (const char* falha : {"resposta_perdida", "outra_sessao", "poucos_campos", "base64_ruim", "xml_ruim"}) {
    SCOPED_TRACE(falha);
    const TCupomEscolhido cupom = Emitir(true);
    janela->escolhido = cupom;
    // The three settings work together: which fault, in which device function and for how many
    // calls. With one call affected, the consultation that follows gets a good answer.
    sat.Estado("falha", falha);
    sat.Estado("falha_funcao", "CancelarUltimaVenda");
    sat.Estado("falha_vezes", "1");
    // The device's counter keeps growing through the loop, so each round compares with the count
    // taken just before it.
    const int cancelamentos = Chamadas("CancelarUltimaVenda");
    dialogs.Clear();
    dialogs.QueueMensagem(IDYES);
    dialogs.QueueMensagem(IDNO);
    EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
    EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar venda anteriores?",
                                                  "CFe cancelado com sucesso, deseja imprimir o cancelamento?"}));
    EXPECT_EQ(Chamadas("CancelarUltimaVenda"), cancelamentos + 1) << "cancelled once";
    EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"), "C");
    // Counts over all rounds so far, so an account left open by an earlier fault would show up
    // here too.
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status <> 'C'"), "0");
  }
}

TEST_F(CancelamentoCFe, WhenTheConsultationFailsTooTheRetryAsksTheSameSessionBeforeSendingAnything) {
  const TCupomEscolhido cupom = Emitir(true);
  janela->escolhido = cupom;
  TConfigIni::GetInstance().SetImpComprovante(false);
  // The device cancels; its answer and the consultation of the session are both lost.
  sat.Estado("falha", "resposta_perdida");
  sat.Estado("falha_funcao", "CancelarUltimaVenda,ConsultarNumeroSessao");
  // Two faulty calls, one for each function named above: the first spoils the cancellation's
  // answer, the second the consultation's. The retry then meets a working device.
  sat.Estado("falha_vezes", "2");
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_NE(textos[1].find("não se sabe se o CF-e foi cancelado"), std::string::npos) << textos[1];
  // An unknown outcome must read as a sentence, not as a device code 0 followed by text.
  EXPECT_EQ(textos[1].find("0 - "), std::string::npos) << textos[1];
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"), "E");

  // Again: the session of the first attempt, kept in the database, is asked first and says cancelled.
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDNO);
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1], "CFe cancelado com sucesso, deseja imprimir o cancelamento?");
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE chaveNFe = '" + cupom.Chave + "'"), "C");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status <> 'C'"), "0");
  // The count is still that of the first attempt, so the retry settled the matter by asking about
  // the session alone.
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 1) << "nothing sent again";
  // Once the outcome is known, the stored session is removed and cannot be consulted for a later
  // receipt.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM sat_sessoes"), "0");
}

TEST_F(CancelamentoCFe, AMissingArchiveNeverReachesTheSatService) {
  const TCupomEscolhido cupom = Emitir(true);
  // Three ways to miss the file: a month folder without it, a key one digit short, and a month
  // with a slash in it. Each must stop before the device is called.
  for (const TCupomEscolhido& escolhido : {TCupomEscolhido{cupom.Chave, "202402"},
                                           TCupomEscolhido{cupom.Chave.substr(0, 43), "202403"},
                                           TCupomEscolhido{cupom.Chave, "2024/03"}}) {
    dialogs.Clear();
    janela->escolhido = escolhido;
    EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
    // The last message is the one to check, because the question about previous sales comes before
    // it.
    EXPECT_EQ(Textos().back(), "Arquivo XML não encontrado");
  }
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 0);
  // Unlike a refusal by the device, a missing file leaves the window as it was.
  EXPECT_EQ(janela->limpezas, 0);
}

TEST_F(CancelamentoCFe, WithTheReceiptSettingTheCancellationPrintsWithoutAQuestion) {
  janela->escolhido = Emitir(true);
  TConfigIni::GetInstance().SetImpComprovante(true);
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar venda anteriores?"});
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 1);
}

TEST_F(CancelamentoCFe, ASaleBoundToItsIssuedCFeCancelsThatCFeFirst) {
  // The movement is not written, so the sale is still open on the screen while its CF-e already
  // exists at the device.
  const TCupomEscolhido cupom = Emitir(false);
  // Its archive looked for in another month: not found, nothing sent, the sale stays.
  janela->cfe = TCFeVinculado{venda->GetSAT().NumCFe, cupom.Chave, EncodeDate(2024, 2, 28)};
  EXPECT_FALSE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar esta venda?", "Arquivo XML não encontrado"}));
  // The file is looked for in February's folder because the bound CF-e carries that date, so the
  // search fails before the device is asked.
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 0);
  EXPECT_EQ(venda->GetDados().Itens.Count(), 1);

  janela->cfe = TCFeVinculado{venda->GetSAT().NumCFe, cupom.Chave, agora};
  // Refused: the SAT's answer is shown and the sale stays on the screen.
  dialogs.Clear();
  EsquecerUltimoCFe();
  dialogs.QueueMensagem(IDYES);
  EXPECT_FALSE(cancelamento->CancelarVendaTela());
  ASSERT_EQ(Textos().size(), 2u);
  EXPECT_EQ(Textos()[1], "Erro ao Cancelar CFe\r7007 - Cupom não pode ser cancelado: não é o último cupom emitido");
  // The CF-e has to be cancelled before the sale is dropped; clearing the screen after a refusal
  // would lose a sale whose receipt is still valid.
  EXPECT_EQ(venda->GetDados().Itens.Count(), 1);
  EXPECT_EQ(janela->limpezas, 0);

  // Gives the device its last receipt back, stored with the "CFe" prefix in front of the key, so
  // the next attempt is accepted.
  sat.Alterar([&](fakes::sat::TEstadoSAT& e) { e.valores["ultima_chave"] = "CFe" + cupom.Chave; });
  dialogs.Clear();
  EXPECT_TRUE(cancelamento->CancelarVendaTela());
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar esta venda?"});
  // One refused call and one accepted call; the attempt with the wrong month never reached the
  // device.
  EXPECT_EQ(Chamadas("CancelarUltimaVenda"), 2);
  EXPECT_EQ(janela->limpezas, 1);
  // The sale was never finished, so cancelling it must not leave a movement behind.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
}

}  // namespace
