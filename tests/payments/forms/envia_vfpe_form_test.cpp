// The form that reports card payments to the payment validator later, with the MF-e service on the simulated
// integrator program, the documents and receivables in the test database, and the clock fixed in March.
#include "payments/forms/frm_envia_vfpe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <algorithm>
#include <map>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "database/connection_factory.h"
#include "database/forms/lst_auxiliar.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "sat/sat_fixture.h"
#include "sat/sat_config.h"
#include "payments_forms_fixture.h"
#include "payments/forms/frm_enviar_pagamento.h"
#include "payments/forms/frm_pg_pos.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/data_grid.h"
#include "support/modal.h"
#include "support/temp_dir.h"

namespace {

// Given to the base fixture as the validator key. The test for a missing key empties the setting
// instead of changing this.
constexpr const char* kChaveValidadorVFPe = "chave-validador-vfpe";

// Prepares documents, their receivables and card machines through small helpers that commit what
// they insert. The form reads over the data module's connection, so uncommitted rows would be
// invisible to it. Results are checked through the recorded dialogs, the commands the simulator
// took and the committed rows.
class EnviaVFPeForm : public IntegratorPaymentFormsTest {
 protected:
  EnviaVFPeForm() : IntegratorPaymentFormsTest(kChaveValidadorVFPe) {}
  void SetUp() override {
    IntegratorPaymentFormsTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The form derives its first period from this clock: 1 March 00:00:00 to 10 March 23:59:59.
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    // Pauses are recorded instead of waited for, which keeps the batch tests fast and lets them
    // count the pauses.
    SetSleepHandler([this](int ms) { pausas.push_back(ms); });
    // With equipment 0 the form refuses to send, so the tests start from a value that passes that
    // check.
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
    // The lower-case name shows that the form turns the chosen customer into capitals while the
    // search shows it as stored.
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, tpCliente) VALUES (7, 'maria das dores', 'S'), "
         "(8, 'JOSE', 'S')");
    Conn().Commit();
  }
  // Passing an empty key or serial registers an incomplete machine. The second commit ends the
  // data module's open transaction, so that its next read sees the new row.
  void Maquina(int id, const std::string& chave = "REQ", const std::string& serial = "SER") {
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "ChaveRequisicao) VALUES (" +
         std::to_string(id) + ", 'POS " + std::to_string(id) + "', 'ADQ " + std::to_string(id) + "', '" + serial +
         "', 'EST', '" + chave + "')");
    Conn().Commit();
    dm->FDConnection.Commit();
  }
  // The note number is 500 plus the id, so document 1 goes out as 501. The access key joins 25
  // fixed digits to a 19-digit number ending in the id, which keeps it at 44 digits.
  void Documento(int id, const std::string& data, const std::string& hora, int pessoa = 7) {
    Exec("INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao, hrEmissao, numNF, totalLiquido, "
         "chaveNFe, idPessoa, nomePessoa, stMov, tpNota) VALUES (" +
         std::to_string(id) + ", '" + data + "', '" + data + "', '" + hora + "', " + std::to_string(500 + id) +
         ", 80.00, '3526031420016600016659000" + std::to_string(1000000000000000000LL + id) + "', " +
         std::to_string(pessoa) + ", 'CLIENTE " + std::to_string(pessoa) + "', 'E', 'CFe')");
    Conn().Commit();
  }
  // Adds one receivable without a queue id, which means it has not been sent yet. Its customer is
  // 7 whatever the document's customer is. Rows of one document with the same nsu and
  // authorisation are offered as one payment.
  int64_t Conta(int mov, const std::string& valor, const std::string& nsu, const std::string& autorizacao = "AUT55",
                const std::string& codTipoPg = "03") {
    Exec("INSERT INTO contas (tpOrigem, tipo, idOrigem, idPessoa, idCaixa, codTipoPg, valor, parcela, qtdeParcelas, "
         "NumeroControle, NumeroAutorizacaoRede, CodigoBandeira, InstituicaoFinanceira) VALUES ('MOV', 'C', " +
         std::to_string(mov) + ", 7, 1, '" + codTipoPg + "', " + valor + ", 1, 1, '" + nsu + "', '" + autorizacao +
         "', 2, 'BANCO TEF')");
    Conn().Commit();
    // The new id is read back as the highest one, so nothing else may insert into contas in
    // between.
    return std::stoll(Comitado("SELECT MAX(idConta) FROM contas"));
  }
  std::unique_ptr<TfrmEnviaVFPe> Abrir() {
    auto f = std::make_unique<TfrmEnviaVFPe>(dm->FDConnection, principal.get());
    f->show();
    return f;
  }
  // Returns the document ids in the order of the list. A query that is not open gives an empty
  // result, not an error.
  std::vector<std::string> Listados(TfrmEnviaVFPe& f) {
    std::vector<std::string> v;
    db::TQueryDataSet& q = f.qDocumentos();
    // Records are numbered from 1, so the last one is RecordCount itself.
    for (int r = 1; q.Active() && r <= q.RecordCount(); ++r)
      v.push_back(q.RowValue(r, q.FieldIndex("idMovimentacao")).AsString());
    return v;
  }
  // Turns the progress calls into texts of the form title / detail, with fechar for the closing
  // call. Message boxes are left out, so the order of the progress steps can be compared as a
  // whole.
  std::vector<std::string> Progresso() const {
    std::vector<std::string> v;
    for (const TDialogCall& c : dialogs.Calls())
      if (c.Kind == TDialogCallKind::MostrarProgresso) v.push_back(c.Texto + " / " + c.Detalhe);
      else if (c.Kind == TDialogCallKind::FecharProgresso) v.push_back("fechar");
    return v;
  }

  // Milliseconds of the requested pauses, in the order they were asked for.
  std::vector<int> pausas;
};

TEST_F(EnviaVFPeForm, TheMonthListsFromItsFirstInstantAndTheCustomerNarrowsIt) {
  // Documents 1 and 2 lie on both sides of the start of the month: the first exactly on midnight,
  // the second one minute before it.
  Documento(1, "2026-03-01", "00:00:00");
  Conta(1, "20.00", "111111");
  Documento(2, "2026-02-28", "23:59:00");
  Conta(2, "20.00", "222222");
  Documento(3, "2026-03-10", "08:00:00", 8);
  // This receivable belongs to customer 7 but its document to customer 8. The filter for customer
  // 7 later drops the document, so it goes by the document's customer.
  Conta(3, "20.00", "333333");
  auto f = Abrir();
  EXPECT_EQ(f->windowTitle().toStdString(), "Enviar Pagamento Fiscal");
  EXPECT_EQ(f->edtNomePessoa->text().toStdString(), "TODOS");
  EXPECT_EQ(f->dpInicio->dateTime().toString("dd/MM/yyyy HH:mm:ss").toStdString(), "01/03/2026 00:00:00");
  // The end of the period is the last second of today, not the clock's 09:30.
  EXPECT_EQ(f->dpFim->dateTime().toString("dd/MM/yyyy HH:mm:ss").toStdString(), "10/03/2026 23:59:59");
  EXPECT_EQ(Listados(*f), (std::vector<std::string>{"1", "3"}));

  std::vector<std::string> clientes;
  // The search is modal and click returns only after it closes, so the code that operates it must
  // be queued beforehand.
  QTimer::singleShot(0, [&] {
    auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
    ASSERT_TRUE(busca);
    EXPECT_EQ(busca->windowTitle().toStdString(), "Lista auxiliar de Clientes");
    busca->Open();
    db::TQueryDataSet& q = busca->zrqAuxiliar();
    for (int r = 1; r <= q.RecordCount(); ++r) clientes.push_back(q.RowValue(r, 1).AsString());
    // Records count from 1, so this picks maria das dores, the fourth name.
    q.SetRecNo(4);
    busca->BtnOk()->click();
  });
  f->btnSolicitante->click();
  EXPECT_EQ(clientes, (std::vector<std::string>{"TODOS", "CLIENTE VENDA BALCÃO", "JOSE", "maria das dores"}));
  EXPECT_EQ(f->edtNomePessoa->text().toStdString(), "MARIA DAS DORES");
  EXPECT_EQ(Listados(*f), std::vector<std::string>{"1"});

  QTimer::singleShot(0, [&] {
    auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
    ASSERT_TRUE(busca);
    busca->Open();
    // The first record stands for no restriction and brings customer 8 back.
    busca->zrqAuxiliar().SetRecNo(1);
    busca->BtnOk()->click();
  });
  f->btnSolicitante->click();
  EXPECT_EQ(f->edtNomePessoa->text().toStdString(), "TODOS");
  EXPECT_EQ(Listados(*f), (std::vector<std::string>{"1", "3"}));

  // Moving the start to the exact minute of document 2 takes it in, so the lower bound is
  // inclusive. It comes first in the list as the oldest.
  f->dpInicio->setDateTime(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 0)));
  EXPECT_EQ(Listados(*f), (std::vector<std::string>{"2", "1", "3"})) << "a changed date reads again";
}

TEST_F(EnviaVFPeForm, RefusalsBeforeAnySending) {
  auto f = Abrir();
  // Nothing is listed yet. OK explains why it cannot go on, while the batch button stays silent.
  f->btnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Não há CFe/NFCe para Envio de Pagamento Fiscal."});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
  f->btnTransmitirTodos->click();
  EXPECT_EQ(Mensagens().size(), 1u) << "the batch does nothing";
  // The window sees Enter (OK) before its controls.
  QTest::keyClick(f->dpInicio, Qt::Key_Return);
  EXPECT_EQ(Mensagens().size(), 2u);

  Documento(1, "2026-03-02", "10:00:00");
  Conta(1, "20.00", "111111");
  dm->FDConnection.Commit();  // the window's reads see it from their next transaction on
  // The form keeps its earlier empty result until it is told to read again.
  f->Atualizar();
  dialogs.Clear();
  // Both buttons check the equipment, which accounts for the two equal messages expected below.
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
  f->btnOk->click();
  f->btnTransmitirTodos->click();
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
  // The equipment is valid again, so the missing key is the only reason left to refuse.
  TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador("");
  f->btnOk->click();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Selecione o equipamento SAT em configurações",
                                                   "Selecione o equipamento SAT em configurações",
                                                   "Informe a Chave de Acesso do Validador nas Configurações"}));
  EXPECT_EQ(dialogs.Last().Titulo, "Enviar Pagamento Fiscal");
  // Esc is "Cancelar".
  QTest::keyClick(f->grdDocumentos, Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
}

// TEF is switched on without a machine id. The user can still choose the payment, but the refusal
// comes before the sending dialog opens.
TEST_F(EnviaVFPeForm, WithTefAndNoTefMachineOkSendsNothing) {
  Iniciar();
  Documento(1, "2026-03-02", "10:00:00");
  const int64_t conta = Conta(1, "20.00", "111111");
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  auto f = Abrir();
  bool dialogoEnvio = false;
  WhenModalUntil<TlstAuxiliar>([](TlstAuxiliar* busca) {
    busca->BtnOk()->click();
    return true;
  });
  // Not expected to run. If the sending dialog did open, this would close it so that the test
  // fails on the flag instead of hanging.
  WhenModalUntil<TfrmEnviarPagamento>([&](TfrmEnviarPagamento* envio) {
    dialogoEnvio = true;
    envio->reject();
    return true;
  });
  f->btnOk->click();
  // Gives the waiting handler time to notice a dialog that opens late.
  QTest::qWait(100);
  EXPECT_FALSE(dialogoEnvio);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF"});
  EXPECT_TRUE(Comandos("EnviarPagamento").empty());
  // A null queue id is turned into visible text, since the helper compares strings.
  EXPECT_EQ(Comitado("SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " + std::to_string(conta)),
            "<null>");
}

TEST_F(EnviaVFPeForm, OkSendsTheChosenGroupAnswersFiscallyAndWritesTheRowsBack) {
  Iniciar();
  Maquina(2);
  Documento(1, "2026-03-02", "10:00:00");
  // Both rows carry the same NSU and authorisation, so they form one payment of 20.00 + 5.00 =
  // 25.00.
  const int64_t a = Conta(1, "20.00", "111111");
  const int64_t b = Conta(1, "5.00", "111111");
  auto f = Abrir();
  std::vector<std::string> grupos;
  WhenModalUntil<TlstAuxiliar>([&](TlstAuxiliar* busca) {
    EXPECT_EQ(busca->windowTitle().toStdString(), "Lista auxiliar de Contas");
    db::TQueryDataSet& q = busca->zrqAuxiliar();
    // Column 4 of the search holds the total of the group.
    for (int r = 1; q.Active() && r <= q.RecordCount(); ++r) grupos.push_back(q.RowValue(r, 4).AsString());
    busca->BtnOk()->click();
    return true;
  });
  WhenModalUntil<TfrmEnviarPagamento>([](TfrmEnviarPagamento* envio) {
    // Returning false makes the helper try again later. OK becomes available only once the payment
    // has been answered, and typing before that would be too early.
    if (!envio->btnOk->isEnabled()) return false;  // still sending
    // The quote characters here and in the acquirer's name must reach both the command and the
    // database unchanged.
    envio->edtCodigoAutorizacao->setText("AUT'9");
    envio->edtCodigoPagamento->setText("123456");
    // Index 5 is the sixth brand, and it is stored as code 6.
    envio->cbTipo->setCurrentIndex(5);
    envio->edtInstituicaoFinanceira->setText("REDE \"X\"");
    envio->btnOk->click();
    return true;
  });
  f->btnOk->click();
  ASSERT_EQ(grupos, std::vector<std::string>{"25"});
  ASSERT_EQ(Comandos("EnviarPagamento").size(), 1u);
  const auto respostas = Comandos("RespostaFiscal");
  ASSERT_EQ(respostas.size(), 1u);
  // The fiscal answer must carry the queue id that the payment received, which ties the two
  // commands together.
  EXPECT_EQ(respostas[0].at("idFila"), "1001");
  EXPECT_EQ(respostas[0].at("NumerodeAprovacao"), "AUT'9");
  EXPECT_EQ(respostas[0].at("NumeroDocumento"), "501");
  // Both rows of the group must hold the same values. CONCAT_WS skips nulls, so a column left
  // unwritten would shorten the text and fail the comparison.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(CONCAT_WS('|', IdFila, NumeroControle, idMaquineta, CodigoBandeira, "
                     "NumeroAutorizacaoRede, InstituicaoFinanceira) ORDER BY idConta SEPARATOR ';') FROM contas "
                     "WHERE idConta IN (" + std::to_string(a) + ", " + std::to_string(b) + ")"),
            "1001|123456|2|6|AUT'9|REDE \"X\";1001|123456|2|6|AUT'9|REDE \"X\"");
  EXPECT_TRUE(Listados(*f).empty()) << "the list is read again";
}

TEST_F(EnviaVFPeForm, TheBatchSendsOneGroupPerDocumentAndRunOnTheOneMachine) {
  Iniciar("mensagem_pagamento=OK: Pagamento enviado com sucesso (fila)");
  // With a single machine the batch asks neither for a choice nor for confirmation.
  Maquina(4, "REQ-4", "SER-4");
  Documento(1, "2026-03-02", "10:00:00");
  const int64_t a1 = Conta(1, "20.00", "111111");
  // A second payment in the same document, kept apart from the first by its NSU and authorisation.
  const int64_t a2 = Conta(1, "7.00", "111112", "AUT66", "04");
  Documento(2, "2026-03-03", "10:00:00");
  // A receivable with NSU 1 keeps its document in the list, but the batch passes over it.
  const int64_t b1 = Conta(2, "9.00", "1");
  auto f = Abrir();
  ASSERT_EQ(Listados(*f), (std::vector<std::string>{"1", "2"}));
  f->btnTransmitirTodos->click();
  // The text after the shift operator is evaluated only on failure, when there is at least one
  // message to show.
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  const auto pedidos = Comandos("EnviarPagamento");
  ASSERT_EQ(pedidos.size(), 1u) << "NSU \"1\" is never sent";
  EXPECT_EQ(pedidos[0].at("ChaveRequisicao"), "REQ-4");
  EXPECT_EQ(pedidos[0].at("SerialPos"), "SER-4");
  EXPECT_EQ(Progresso(), (std::vector<std::string>{"Iniciando Transmissão / ...", "Transmissão NSU: 111111 / "
                                                   "Recebendo Id. Pagamento",
                                                   "Transmissão NSU: 111111 / Enviando Resposta Fiscal",
                                                   "Envio concluído com Sucesso! / ", "fechar"}));
  // The one-second pauses of the run; the service's own polls of the integrator pause shorter.
  EXPECT_EQ(std::count(pausas.begin(), pausas.end(), 1000), 4);
  const auto respostas = Comandos("RespostaFiscal");
  ASSERT_EQ(respostas.size(), 1u);
  EXPECT_EQ(respostas[0].at("Adquirente"), "ADQ 4");
  // Shows queue id and machine as one text, such as 1001/4, or -/- for a row that was not sent.
  auto estado = [this](int64_t id) {
    return Comitado("SELECT CONCAT(IFNULL(IdFila, '-'), '/', IFNULL(idMaquineta, '-')) FROM contas WHERE idConta = " +
                    std::to_string(id));
  };
  EXPECT_EQ(estado(a1), "1001/4");
  EXPECT_EQ(estado(a2), "-/-");
  EXPECT_EQ(estado(b1), "-/-");
  // Document 1 stays because its second payment is still open, document 2 because its only payment
  // was passed over.
  EXPECT_EQ(Listados(*f), (std::vector<std::string>{"1", "2"}));

  // The first payment already has a queue id, so this run takes the next one of document 1, and
  // that document then leaves the list.
  f->btnTransmitirTodos->click();
  EXPECT_EQ(estado(a2), "1002/4") << "the document's second transaction goes with the next run";
  EXPECT_EQ(Listados(*f), std::vector<std::string>{"2"});
}

TEST_F(EnviaVFPeForm, TheBatchWithTefTakesTheSettingsAndAFailureStopsIt) {
  // The simulator answers the payment with this refusal, which the batch must show as an error.
  Iniciar("mensagem_pagamento=Pagamento recusado: limite");
  Documento(1, "2026-03-02", "10:00:00");
  const int64_t a = Conta(1, "20.00", "111111");
  Documento(2, "2026-03-03", "10:00:00");
  Conta(2, "20.00", "222222");
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  auto f = Abrir();
  // The first attempt has TEF on but no request key, so it ends before any command goes out.
  f->btnTransmitirTodos->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe a Chave Requisição nas Configurações"});
  // The settings are written through the program's own connection.
  db::TConnection& programa = TConnectionFactory::GetInstance();
  SetConfig("TEF", "ChaveRequisicao", Variant(std::string("CHAVE-TEF")), programa, true);
  SetConfig("TEF", "IdMaquinetaTef", Variant(int32_t{9}), programa, true);
  dialogs.Clear();
  f->btnTransmitirTodos->click();
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Erro ao enviar pagamento: Pagamento recusado: limite"});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  const auto pedidos = Comandos("EnviarPagamento");
  ASSERT_EQ(pedidos.size(), 1u) << "the run stops at the failure";
  // With TEF on, key and machine come from the settings. The serial is the fixed text TEF, and as
  // no store code is set here, eight zeros go out as the establishment.
  EXPECT_EQ(pedidos[0].at("ChaveRequisicao"), "CHAVE-TEF");
  EXPECT_EQ(pedidos[0].at("SerialPos"), "TEF");
  EXPECT_EQ(pedidos[0].at("Estabelecimento"), "00000000");
  EXPECT_TRUE(Comandos("RespostaFiscal").empty());
  // The progress window must close after a failure too, or it would stay in front of the error.
  EXPECT_EQ(Progresso().back(), "fechar");
  // A refused payment leaves the row without a queue id, so it can be sent again.
  EXPECT_EQ(Comitado("SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " + std::to_string(a)), "<null>");
}

TEST_F(EnviaVFPeForm, WithSeveralMachinesTheChoiceAndTheQuestionComeFirst) {
  Iniciar();
  Maquina(1, "REQ-1", "SER-1");
  // Has no serial, so choosing it must be refused even after the question is answered with yes.
  Maquina(2, "REQ-2", "");
  Documento(1, "2026-03-02", "10:00:00");
  const int64_t a = Conta(1, "20.00", "111111");
  auto f = Abrir();
  // Prepares the answer to the next machine selection: the row to pick, then confirm or cancel.
  // The arguments are captured by value because the handler runs after this lambda has returned.
  auto escolher = [](int linha, bool confirmar) {
    WhenModalUntil<TfrmSelecionaMaquinaPOS>([=](TfrmSelecionaMaquinaPOS* escolha) {
      escolha->grdMaquinas->setCurrentCell(linha, 0);
      if (confirmar) escolha->btnOk->click();
      else escolha->reject();
      return true;
    });
  };
  // Cancelling the selection ends the run before the question about using one acquirer is asked.
  escolher(0, false);
  f->btnTransmitirTodos->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Não foi possível selecionar a Maquineta POS."});

  dialogs.Clear();
  escolher(0, true);
  // The answer must be queued before the click, because the question appears while the click is
  // still being handled.
  dialogs.QueueMensagem(IDNO);
  f->btnTransmitirTodos->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja transmitir todos os cupons para a mesma adquirente?"});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONQUESTION + MB_YESNO);

  dialogs.Clear();
  // Row 1 is the second machine. Its missing serial is reported only after the question.
  escolher(1, true);
  dialogs.QueueMensagem(IDYES);
  f->btnTransmitirTodos->click();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Deseja transmitir todos os cupons para a mesma adquirente?",
                                                   "Informe o Serial do POS no cadastro da Maquineta POS"}));
  // Covers the three attempts so far: cancelled, declined and incomplete.
  EXPECT_TRUE(Comandos("EnviarPagamento").empty());

  dialogs.Clear();
  escolher(0, true);
  dialogs.QueueMensagem(IDYES);
  f->btnTransmitirTodos->click();
  ASSERT_EQ(Comandos("EnviarPagamento").size(), 1u);
  EXPECT_EQ(Comandos("EnviarPagamento")[0].at("SerialPos"), "SER-1");
  EXPECT_EQ(Comitado("SELECT CONCAT(IdFila, '/', idMaquineta) FROM contas WHERE idConta = " + std::to_string(a)),
            "1001/1");
}

TEST_F(EnviaVFPeForm, ARefusedFiscalAnswerIsShownKeepsThePaymentIdAndEndsTheBatch) {
  // The payment itself succeeds and only the fiscal answer is refused. The quotes and the line
  // break in the text make the refusal harder to carry through to the message.
  Iniciar("recusa_resposta_fiscal=Resposta fiscal \"recusada\"\nlinha 2");
  Maquina(3);
  Documento(1, "2026-03-02", "10:00:00");
  const int64_t a = Conta(1, "20.00", "111111");
  Documento(2, "2026-03-03", "10:00:00");
  const int64_t b = Conta(2, "20.00", "222222");
  auto f = Abrir();
  f->btnTransmitirTodos->click();
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_NE(Mensagens()[0].find("Resposta fiscal"), std::string::npos) << Mensagens()[0];
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  // Document 2 is untouched, although its payment would have been accepted.
  EXPECT_EQ(Comandos("EnviarPagamento").size(), 1u) << "the batch stops after that document";
  EXPECT_EQ(Comandos("RespostaFiscal").size(), 1u);
  EXPECT_EQ(Comitado("SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " + std::to_string(a)), "1001")
      << "the payment reached the validator: it is not sent again";
  EXPECT_EQ(Comitado("SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " + std::to_string(b)), "<null>");
  // Document 1 is gone from the list because its row has a queue id, in spite of the refusal.
  EXPECT_EQ(Listados(*f), std::vector<std::string>{"2"});

  // One payment by OK: the refusal is shown and the rows still get the id.
  dialogs.Clear();
  // Document 2 is the only one left, so the search offers its single payment.
  WhenModalUntil<TlstAuxiliar>([](TlstAuxiliar* busca) {
    busca->BtnOk()->click();
    return true;
  });
  WhenModalUntil<TfrmEnviarPagamento>([](TfrmEnviarPagamento* envio) {
    if (!envio->btnOk->isEnabled()) return false;
    envio->edtCodigoAutorizacao->setText("AUT1");
    envio->edtCodigoPagamento->setText("222222");
    envio->cbTipo->setCurrentIndex(0);
    envio->edtInstituicaoFinanceira->setText("REDE");
    envio->btnOk->click();
    return true;
  });
  f->btnOk->click();
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_NE(Mensagens()[0].find("Resposta fiscal"), std::string::npos) << Mensagens()[0];
  // The second payment of this test gets the next queue id, and it is written although the fiscal
  // answer failed again.
  EXPECT_EQ(Comitado("SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " + std::to_string(b)), "1002");
  EXPECT_TRUE(Listados(*f).empty());
}

}  // namespace
