// The person record form under Qt offscreen on the schema database: creation, the whole-record check, saving,
// the look-ups against loopback stubs, the pickers, the role tabs and the key filters.
#include "registry/forms/fch_pessoas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "platform/ui/data_grid.h"
#include "support/modal.h"
#include "database/forms/lst_auxiliar.h"
#include "base/dialogs.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "platform/rtl/datetime.h"
#include "fakes/http_stub.h"
#include "platform/db/query.h"
#include "registry/consulta_cnpj.h"
#include "registry/forms/frm_consulta_cnpj.h"
#include "support/mdi_forms_test.h"

namespace {

// Reports a connection whatever the state of the machine's network, so the look-ups go on to the
// loopback stub.
class TRede : public net::IConnectivity {
 public:
  bool Connected() const override { return true; }
};

fakes::TStubOptions Tls() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

// The form and the tests share one dataset, reached through P(). Tests write fields straight into
// the current row, call the form's handlers and read the result back through F(), so a row must be
// in insert or edit state before fields are set.
class PersonForm : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    // Written as an upsert because these rows may already exist in the schema database, and a
    // duplicate key would otherwise stop the setup.
    Executar("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3599991', 'SP', 'VILA TESTE') "
             "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
    Executar("INSERT INTO paises (codPais, pais) VALUES ('1058', 'Brasil'), ('0132', 'Argentina') "
             "ON DUPLICATE KEY UPDATE pais = VALUES(pais)");
    // The four services share one stub, so replies are handed out in the order they were queued,
    // whichever look-up asks.
    for (const char* chave : {"URLCNPJ", "SITECNPJ", "SITECPF", "URLCEP"})
      SetConfig("CONSULTAWEB", chave, Variant(stub.BaseUrl()), Conn(), false);
    // The stub answers over TLS with its own certificate, so the client needs this CA file to
    // accept it.
    SetConfig("CONSULTAWEB", "ARQUIVOCA", Variant(stub.CaFile()), Conn(), false);
    SetConfig("CONSULTAWEB", "USUARIOCEP", Variant("loja"), Conn(), false);
    SetConfig("CONSULTAWEB", "SENHACEP", Variant("segredo"), Conn(), true);
  }
  // Commits at once, so rows prepared here survive the rollback that Contar performs.
  void Executar(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.ExecSQL();
    Conn().Commit();
  }
  db::TQueryDataSet& P() { return dm->zqPessoas; }
  std::string F(const char* campo) { return P().FieldByName(campo).AsString(); }

  // The form on a new row, as the person list opens it.
  TfchPessoas* Novo() {
    // Some tests open several forms in a row, so the dataset may already be open.
    if (!P().Active()) P().Open();
    P().Append();
    return Abrir();
  }
  TfchPessoas* Editar(int64_t id) {
    P().Open();
    EXPECT_TRUE(P().Locate("idPessoa", {Variant(id)}));
    // The row is put in edit state before the form is created, just as Novo appends before
    // opening.
    P().Edit();
    return Abrir();
  }
  TfchPessoas* Abrir() {
    auto* f = MDI->CriaForm<TfchPessoas>();
    f->Conectividade = &rede;
    QApplication::processEvents();
    return f;
  }
  // A legal person that passes every check.
  void Valida(TfchPessoas* f) {
    P().FieldByName("tpCliente") = Variant("S");
    P().FieldByName("tipo") = Variant("J");
    P().FieldByName("cpfCnpj") = Variant("11222333000181");
    P().FieldByName("rgIe") = Variant("");
    P().FieldByName("razaoSocial") = Variant("EMPRESA TESTE");
    P().FieldByName("cep") = Variant("01310100");
    P().FieldByName("codCidade") = Variant("3599991");
    P().FieldByName("uf") = Variant("SP");
    P().FieldByName("bairro") = Variant("CENTRO");
    P().FieldByName("logradouro") = Variant("RUA A");
    P().FieldByName("numero") = Variant("10");
    P().FieldByName("email") = Variant("");
    P().FieldByName("suframa") = Variant("");
    // The values went into the row and not through the controls, so both handlers are called by
    // hand to bring the form in line with the new type and role.
    f->dbrgTipoChange();
    f->dbcbClienteClick();
  }
  std::string UltimaMensagem() {
    const auto m = Mensagens();
    return m.empty() ? "" : m.back();
  }
  // The rollback ends the current transaction first, so the count covers committed rows alone: a
  // save that forgot to commit counts as 0. Anything the test itself left uncommitted on this
  // connection is lost.
  int64_t Contar(const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsInt64();
  }

  fakes::THttpStub stub{Tls()};
  TRede rede;
};

TEST_F(PersonForm, ANewRecordStartsAsALegalPersonAndTheTypeSwitchesTheMask) {
  TfchPessoas* f = Novo();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle().toStdString(), "Ficha de Pessoas");
  EXPECT_EQ(F("tipo"), "J");
  EXPECT_EQ(f->dbeCPFCNPJ->inputMask().toStdString(), "00.000.000/0000-00;_");
  f->dbeCPFCNPJ->setFocus();
  // Fifteen digits are typed and the mask has room for fourteen, so the last 9 is dropped and
  // 11222333000181 remains.
  QTest::keyClicks(f->dbeCPFCNPJ, "112223330001819");
  EXPECT_EQ(ApenasDigitos(f->dbeCPFCNPJ->text().toStdString()), "11222333000181");
  EXPECT_EQ(P().FieldByName("dtCadastro").AsDateTime(), Date());
  EXPECT_EQ(f->cbStatus->currentText().toStdString(), "[A] Ativo");
  EXPECT_EQ(f->cbEstadoCivil->currentText().toStdString(), "[So] Solteiro");
  EXPECT_FALSE(f->dbePontosValorPago->isVisible());

  f->dbrgTipo->SetItemIndex(0);
  // Called by hand after the index is set; it copies the choice into the row and changes the mask.
  f->dbrgTipoChange();
  EXPECT_EQ(F("tipo"), "F");
  EXPECT_EQ(f->dbeCPFCNPJ->inputMask().toStdString(), "000.000.000-00;_");
  f->dbeCPFCNPJ->clear();
  // Thirteen digits against eleven places: the final 99 is dropped.
  QTest::keyClicks(f->dbeCPFCNPJ, "5299822472599");
  EXPECT_EQ(ApenasDigitos(f->dbeCPFCNPJ->text().toStdString()), "52998224725");
}

// One case of the check table: alterar spoils a valid row, config overrides the default settings,
// and foco is the object name of the control that must receive the focus, or null when focus is
// not checked.
struct TCaso {
  const char* nome;
  std::function<void(db::TQueryDataSet&)> alterar;
  std::vector<std::pair<const char*, const char*>> config;
  std::string mensagem;  // empty: passes
  const char* foco;
};

// Each case starts from a valid row, so the message tells which check stopped it. UltimaMensagem
// is empty when the form said nothing, which lets passing and failing cases share the same
// comparison.
TEST_F(PersonForm, ValidarCamposRunsItsChecksInOrder) {
  using D = db::TQueryDataSet;
  // Builds the common kind of change, one field set to one value. The pointers are captured by
  // copy and refer to string literals, so they stay valid when the case runs later.
  auto campo = [](const char* nome, const char* valor) {
    return [=](D& d) { d.FieldByName(nome) = Variant(valor); };
  };
  const TCaso casos[] = {
      {"valid", [](D&) {}, {}, "", nullptr},
      {"no role", campo("tpCliente", "N"), {}, "Selecione um grupo de pessoas.", "dbcbCliente"},
      {"bad CNPJ", campo("cpfCnpj", "11222333000182"), {}, "CPF/CNPJ inválido.", "dbeCPFCNPJ"},
      {"empty CNPJ", campo("cpfCnpj", ""), {}, "CPF/CNPJ inválido.", "dbeCPFCNPJ"},
      {"not required", campo("cpfCnpj", "123"), {{"NaoExigirCpfCnpj", "True"}}, "", nullptr},
      {"abroad",
       [](D& d) {
         // City 9999999 stands for a place abroad, and with it an empty CPF/CNPJ and an empty CEP
         // both pass.
         d.FieldByName("codCidade") = Variant("9999999");
         d.FieldByName("cpfCnpj") = Variant("");
         d.FieldByName("cep") = Variant("");
       },
       {}, "", nullptr},
      {"duplicate", campo("cpfCnpj", "11444777000161"), {{"BloquearCpfCnpjRepetido", "True"}},
       "CPF/CNPJ já Cadastrado.", "dbeCPFCNPJ"},
      {"duplicate allowed", campo("cpfCnpj", "11444777000161"), {}, "", nullptr},
      {"bad IE", campo("rgIe", "123"), {}, "IE Inválido.", "dbeRGIE"},
      {"natural person's RG",
       [](D& d) {
         // For a natural person the field holds an RG, so XYZ passes, while 123 is refused for a
         // legal person. The CPF has to be valid here, or an earlier check would stop the case.
         d.FieldByName("tipo") = Variant("F");
         d.FieldByName("cpfCnpj") = Variant("52998224725");
         d.FieldByName("rgIe") = Variant("XYZ");
       },
       {}, "", nullptr},
      {"no name", campo("razaoSocial", ""), {}, "Informe a Razão Social.", "dbeRazaoSocial"},
      {"bad CEP", campo("cep", "123"), {}, "CEP inválido.", "dbeCEP"},
      {"no city", campo("codCidade", ""), {}, "Selecione a Cidade.", "dbeCidade"},
      {"no district", campo("bairro", ""), {}, "Informe o bairro.", "dbeBairro"},
      {"no street", campo("logradouro", ""), {}, "Informe o logradouro.", "dbeLogradouro"},
      {"no number", campo("numero", ""), {}, "Informe o número.", "dbeNumero"},
      {"letters in number", campo("numero", "12A"), {}, "O campo número NÃO deve conter letras.", "dbeNumero"},
      {"SPED off",
       [](D& d) {
         // With ObrigadoSPEDA off, the three address fields that are refused one by one above may
         // all be empty.
         d.FieldByName("bairro") = Variant("");
         d.FieldByName("logradouro") = Variant("");
         d.FieldByName("numero") = Variant("");
       },
       {{"ObrigadoSPEDA", "False"}}, "", nullptr},
      {"bad e-mail", campo("email", "sem arroba"), {}, "Email inválido.", "dbeEmail"},
      {"bad SUFRAMA", campo("suframa", "123"), {}, "Suframa inválido.", "dbeSuframa"},
  };
  // Holds the number that the two duplicate cases use, under another id than the row being
  // checked.
  Executar("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, cpfCnpj) VALUES (501, 'J', 'OUTRA', 'S', "
           "'11444777000161')");
  TfchPessoas* f = Novo();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Settings outlive a case, so the three switches are put back first: the two CPF/CNPJ ones to
    // False and ObrigadoSPEDA to True. The case's own values are then written over them.
    for (const char* chave : {"NaoExigirCpfCnpj", "BloquearCpfCnpjRepetido", "ObrigadoSPEDA"})
      SetConfig("InfoGeral", chave, Variant(std::string(chave) == "ObrigadoSPEDA" ? "True" : "False"), Conn(), true);
    for (const auto& [chave, valor] : caso.config) SetConfig("InfoGeral", chave, Variant(valor), Conn(), true);
    Valida(f);
    caso.alterar(P());
    // The change went into the row alone, so the radio group is moved to the same type before the
    // checks run.
    f->dbrgTipo->SetIndexByValue(P().FieldByName("tipo").Value());
    dialogs.Clear();
    const bool ok = f->ValidarCampos();
    EXPECT_EQ(ok, caso.mensagem.empty());
    EXPECT_EQ(UltimaMensagem(), caso.mensagem);
    if (caso.foco) {
      QWidget* foco = QApplication::focusWidget();
      EXPECT_EQ(foco ? foco->objectName().toStdString() : "<none>", caso.foco);
    }
    // Checking must not post or cancel the row, whether it passes or fails.
    EXPECT_TRUE(P().Editing());
  }
}

TEST_F(PersonForm, AStoredPersonIsNeverItsOwnDuplicate) {
  Executar("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, cpfCnpj) VALUES (502, 'J', 'UNICA', 'S', "
           "'11444777000161')");
  TfchPessoas* f = Editar(502);
  // Row 502 holds this very number, so the search for duplicates has to leave out the current
  // record's own id.
  EXPECT_FALSE(f->CpfCnpjDuplicado());
  P().Cancel();
  // The same form now stands on a new row, for which 502 is another person, and the same number
  // counts as repeated.
  P().Append();
  P().FieldByName("cpfCnpj") = Variant("11444777000161");
  EXPECT_TRUE(f->CpfCnpjDuplicado());
}

// The loyalty card's item shows only with the card on; it shows and stores nothing. "Banco Boleto" stays hidden.
TEST_F(PersonForm, PointsPerValuePaidShowWithTheLoyaltyCardAndBancoBoletoStaysHidden) {
  for (const bool ativado : {false, true}) {
    SCOPED_TRACE(ativado);
    // Written before the form is created, so the form opens with the setting already in place.
    SetConfig("CartaoFidelidade", "Ativado", Variant(ativado ? "True" : "False"), Conn(), false);
    Conn().Commit();
    TfchPessoas* f = Novo();
    ASSERT_NE(f, nullptr);
    // Asks whether the control would show if its tab did, so the answer does not depend on which
    // tab is in front.
    EXPECT_EQ(f->dbePontosValorPago->isVisibleTo(f->tabCliente), ativado);
    EXPECT_FALSE(f->cbBancoBoleto->isVisibleTo(f->tabCliente));
    EXPECT_TRUE(f->dbePontosValorPago->text().isEmpty());
    if (ativado) {
      Valida(f);
      f->lgAbas->setCurrentWidget(f->tabCliente);
      f->dbePontosValorPago->setFocus();
      QTest::keyClicks(f->dbePontosValorPago, "15");
      // Moving the focus away makes the field finish its edit before the save, which must still
      // succeed with 15 typed in it.
      f->dbeProfissao->setFocus();
      QApplication::processEvents();
      dialogs.QueueMensagem(IDNO);
      f->BtnOk->click();
      QApplication::processEvents();
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE razaoSocial = 'EMPRESA TESTE'"), 1)
          << UltimaMensagem();
    } else {
      f->BtnCancel->click();
    }
    Liberar();
  }
}

TEST_F(PersonForm, SavingWritesTheCombosCodesAndCommits) {
  TfchPessoas* f = Novo();
  Valida(f);
  f->cbEstadoCivil->setCurrentIndex(1);
  f->cbStatus->setCurrentIndex(1);
  dialogs.QueueMensagem(IDNO);
  f->BtnOk->click();
  QApplication::processEvents();
  EXPECT_EQ(UltimaMensagem(), "Deseja inserir outro registro?");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE razaoSocial = 'EMPRESA TESTE' AND estadoCivil = 'C' AND "
                   "status = 'I' AND idClassificacao = 0 AND idRota = 0 AND idFaixaPreco IS NULL AND "
                   "tpVendedor = 'N' AND diaVencimento = 0 AND cpfCnpj = '11222333000181'"),
            1);
  Liberar();

  // A person of the counter sale is saved without the question.
  TfchPessoas* venda = Novo();
  // Set before the save, because it decides whether OK goes on to ask about another record. No
  // answer is queued, and the empty message list proves that nothing was asked.
  venda->CadastroVenda = true;
  Valida(venda);
  P().FieldByName("razaoSocial") = Variant("CLIENTE DA VENDA");
  dialogs.Clear();
  venda->BtnOk->click();
  QApplication::processEvents();
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE razaoSocial = 'CLIENTE DA VENDA' AND status = 'A' AND "
                   "estadoCivil = 'So'"),
            1);
}

TEST_F(PersonForm, AFailedCheckKeepsTheRowInEdit) {
  TfchPessoas* f = Novo();
  Valida(f);
  P().FieldByName("razaoSocial") = Variant("");
  f->BtnOk->click();
  EXPECT_EQ(UltimaMensagem(), "Informe a Razão Social.");
  EXPECT_TRUE(P().Editing());
  // Nothing may have reached the table. Contar rolls back, so the state of the row is checked
  // before it.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11222333000181'"), 0);
}

// Lower-case texts and a punctuated CEP and telephone are used so that the tests can see them
// normalised: (11) 3333-4444 must arrive as 1133334444.
const char* const kEmpresaJson =
    R"({"status":"OK","situacao":"ATIVA","data_situacao":"25/03/2005","tipo":"MATRIZ","porte":"DEMAIS",)"
    R"("capital_social":"1000.00","nome":"empresa consultada ltda","fantasia":"consultada","uf":"SP",)"
    R"("municipio":"VILA TESTE","bairro":"centro","logradouro":"rua b","numero":"77","complemento":"fundos",)"
    R"("cep":"01.310-100","telefone":"(11) 3333-4444","email":"a@b.com.br","abertura":"01/02/2000",)"
    R"("natureza_juridica":"x","motivo_situacao":"","situacao_especial":"","data_situacao_especial":""})";

TEST_F(PersonForm, LeavingAValidCnpjWithoutANameRunsTheLookUpOnceWhenTheTimerFires) {
  TfchPessoas* f = Novo();
  P().FieldByName("cpfCnpj") = Variant("11222333000181");
  // Leaving the field does not query anything yet; it starts the timer whose handler does the
  // look-up.
  f->dbeCPFCNPJExit();
  ASSERT_TRUE(f->timeConsultaCnpj->isActive());
  stub.Enqueue(fakes::Reply(200, "OK", kEmpresaJson, {{"Content-Type", "application/json"}}));
  // Stopped and then called directly, so the test neither waits for the interval nor risks a
  // second request from a late tick.
  f->timeConsultaCnpj->stop();
  f->timeConsultaCnpjTimer();
  EXPECT_EQ(stub.RequestCount(), 1u);
  EXPECT_FALSE(f->timeConsultaCnpj->isActive());
  EXPECT_EQ(F("razaoSocial"), "EMPRESA CONSULTADA LTDA");
  EXPECT_EQ(F("nomeFantasia"), "CONSULTADA");
  EXPECT_EQ(F("tel"), "1133334444");
  EXPECT_EQ(F("cep"), "01310100");
  // The reply names no country and gives the city by name; the form adds 1058 and finds code
  // 3599991 from the city row inserted in SetUp.
  EXPECT_EQ(F("codPais"), "1058");
  EXPECT_EQ(F("uf"), "SP");
  EXPECT_EQ(F("codCidade"), "3599991");
  EXPECT_EQ(F("cidade"), "VILA TESTE");
  EXPECT_EQ(F("logradouro"), "RUA B");
  EXPECT_EQ(F("numero"), "77");
  EXPECT_EQ(F("email"), "A@B.COM.BR");

  // With a name, leaving the field asks nothing.
  f->dbeCPFCNPJExit();
  EXPECT_FALSE(f->timeConsultaCnpj->isActive());
}

// The refusals come in order: the person's type, then the check digits, then the operator's own
// answer. None of them starts the timer.
TEST_F(PersonForm, TheOnDemandLookUpAndItsFailures) {
  TfchPessoas* f = Novo();
  P().FieldByName("tipo") = Variant("F");
  f->btnAtualizarDadosClick();
  EXPECT_EQ(UltimaMensagem(), "Recurso disponível apenas para Pessoas juridicas");
  P().FieldByName("tipo") = Variant("J");
  P().FieldByName("cpfCnpj") = Variant("11222333000182");
  f->btnAtualizarDadosClick();
  EXPECT_EQ(UltimaMensagem(), "CNPJ inválido.");
  P().FieldByName("cpfCnpj") = Variant("11222333000181");
  P().FieldByName("razaoSocial") = Variant("NOME ANTIGO");
  dialogs.QueueMensagem(IDNO);
  f->btnAtualizarDadosClick();
  EXPECT_EQ(UltimaMensagem(), "Deseja atualizar os dados cadastrais de NOME ANTIGO?");
  EXPECT_FALSE(f->timeConsultaCnpj->isActive());
  // With no answer queued this time, the question does not hold the look-up back and the timer
  // starts.
  f->btnAtualizarDadosClick();
  EXPECT_TRUE(f->timeConsultaCnpj->isActive());

  // A failed look-up shows its message, focuses RG/IE and changes nothing.
  stub.Enqueue(fakes::Reply(200, "OK", R"({"status":"ERROR","message":"CNPJ inválido na base"})",
                            {{"Content-Type", "application/json"}}));
  f->timeConsultaCnpjTimer();
  EXPECT_EQ(UltimaMensagem(), "CNPJ inválido na base");
  EXPECT_EQ(F("razaoSocial"), "NOME ANTIGO");
  EXPECT_EQ(QApplication::focusWidget(), f->dbeRGIE);
}

TEST_F(PersonForm, ATimedOutLookUpShowsThePlainText) {
  fakes::TStubResponse pendurada;
  pendurada.hang = true;
  pendurada.hangLimitMs = 5000;
  stub.Enqueue(pendurada);
  TfchPessoas* f = Novo();
  // The limit of 300 ms is far below the 5000 ms for which the stub holds the request, so it is
  // the form that gives up first.
  f->TimeOutConsultaCnpj = 300;
  P().FieldByName("cpfCnpj") = Variant("11222333000181");
  f->timeConsultaCnpjTimer();
  EXPECT_EQ(UltimaMensagem(), "Não foi possível realizar a consulta do CNPJ");
  EXPECT_EQ(F("razaoSocial"), "");
}

TEST_F(PersonForm, LeavingTheCepFillsTheAddressWhileTheCityIsEmpty) {
  TfchPessoas* f = Novo();
  P().FieldByName("cep") = Variant("01310100");
  P().FieldByName("numero") = Variant("99");
  // The street part loses its type and the note on the side of the road: Rua Augusta - lado ímpar
  // becomes Augusta. The number is not part of the reply, so the 99 already entered must stay.
  stub.Enqueue(fakes::Reply(200, "OK", "1|'Rua Augusta - lado ímpar, Consolação, Vila Teste, SP, 3599991'|",
                            {{"Content-Type", "text/plain; charset=utf-8"}}));
  f->dbeCEPExit();
  ASSERT_EQ(stub.RequestCount(), 1u);
  EXPECT_NE(stub.Requests()[0].target.find("cep=01310100&usuario=loja&senha=segredo"), std::string::npos);
  EXPECT_EQ(F("codPais"), "1058");
  EXPECT_EQ(F("pais"), "Brasil");
  EXPECT_EQ(F("codCidade"), "3599991");
  EXPECT_EQ(F("cidade"), "Vila Teste");
  EXPECT_EQ(F("uf"), "SP");
  EXPECT_EQ(F("logradouro"), "Augusta");
  EXPECT_EQ(F("bairro"), "Consolação");
  EXPECT_EQ(F("numero"), "99");

  // With a city, nothing is asked; a failure on leaving is silent.
  f->dbeCEPExit();
  // The count is still 1 because the city is now filled, which keeps a second exit from
  // overwriting the address.
  EXPECT_EQ(stub.RequestCount(), 1u);
  // Emptying the city lets the next exit ask again, which is needed to reach the failing reply.
  P().FieldByName("codCidade") = Variant("");
  stub.Enqueue(fakes::Reply(500, "Erro"));
  dialogs.Clear();
  f->dbeCEPExit();
  EXPECT_TRUE(Mensagens().empty());

  f->dbeCEP->clear();
  // The button, unlike leaving the field, tells the operator what is wrong.
  f->Button1Click();
  EXPECT_EQ(UltimaMensagem(), "Por favor, insira um CEP para continuar.");
}

// Typed as the operator does into the list the city button opens: the whole name wins over the longer names
// that contain it, whatever their states' order, and the column shows them whole.
TEST_F(PersonForm, TypingACitysWholeNamePicksItOverTheLongerOnes) {
  Executar("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('1303908', 'AM', 'São Paulo de Olivença'), "
           "('2412906', 'RN', 'São Paulo do Potengi'), ('3550308', 'SP', 'São Paulo'), "
           "('4318804', 'RS', 'São Paulo das Missões') ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
  TfchPessoas* f = Novo();
  P().FieldByName("codPais") = Variant("1058");
  int largura = 0, precisa = 0;
  // Registered before the click, because the click does not return until the list it opens is
  // closed. The sizes are taken inside the callback, while the grid still exists, and compared
  // afterwards.
  WhenModal<TlstAuxiliar>([&](TlstAuxiliar* d) {
    QWidget* foco = QApplication::focusWidget() ? QApplication::focusWidget() : d;
    QTest::keyClicks(foco, "sao paulo");
    QTest::keyClick(foco, Qt::Key_Return);
    const int coluna = d->grdAuxiliar()->Model().ColumnOfField("Cidade");
    largura = d->grdAuxiliar()->columnWidth(coluna);
    precisa = d->grdAuxiliar()->fontMetrics().horizontalAdvance(QString::fromUtf8("São Paulo das Missões"));
    // The first Return ends the typed search and this one accepts the row, so the column is
    // measured between the two.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Return);
  });
  auto* botao = f->dbeCidade->findChild<QToolButton*>();
  ASSERT_NE(botao, nullptr);
  QTest::mouseClick(botao, Qt::LeftButton);
  EXPECT_EQ(F("codCidade"), "3550308");
  EXPECT_EQ(F("uf"), "SP");
  EXPECT_EQ(F("cidade"), "São Paulo");
  EXPECT_GE(largura, precisa) << "the city column tells the four apart";
}

TEST_F(PersonForm, ThePickersFillCityAndCountry) {
  TfchPessoas* f = Novo();
  P().FieldByName("codPais") = Variant("1058");
  // The handler below blocks on the modal list, so the choice to make in it is prepared first.
  WhenModal<TlstAuxiliar>([](TlstAuxiliar* d) {
    d->SetFiltro("VILA TESTE", false);
    d->BtnOk()->click();
  });
  f->dbeCidadePropertiesButtonClick();
  EXPECT_EQ(F("codCidade"), "3599991");
  EXPECT_EQ(F("uf"), "SP");
  EXPECT_EQ(F("cidade"), "VILA TESTE");
  EXPECT_EQ(F("codPais"), "1058");

  std::string titulo;
  WhenModal<TlstAuxiliar>([&titulo](TlstAuxiliar* d) {
    titulo = d->windowTitle().toStdString();
    d->SetFiltro("Argentina", false);
    d->BtnOk()->click();
  });
  f->dbePaisPropertiesButtonClick();
  EXPECT_EQ(titulo, "Lista auxiliar de Paises");
  EXPECT_EQ(F("codPais"), "0132");
  // Picking a foreign country also replaces the city chosen above, using the code 9999999 that the
  // checks accept as abroad.
  EXPECT_EQ(F("codCidade"), "9999999");
  EXPECT_EQ(F("uf"), "EX");
  EXPECT_EQ(F("cidade"), "EXTERIOR");
}

TEST_F(PersonForm, TheRoleTabsFollowTheRoles) {
  TfchPessoas* f = Novo();
  // C, T, F and A are the roles written to the row; the other members are the expected visibility
  // of the tab strip and of two tabs, then the tab in front. With both C and T set, the client tab
  // wins.
  struct TAbas {
    bool C, T, F, A;
    bool faixa, abaCliente, abaTransportador;
    QWidget* selecionada;
  };
  const TAbas casos[] = {
      {true, false, false, false, true, true, false, f->tabCliente},
      {false, true, false, false, true, false, true, f->tabTransportador},
      {true, true, false, false, true, true, true, f->tabCliente},
      {false, false, false, false, false, false, false, nullptr},
      {false, false, false, true, true, false, false, f->tabContador},
  };
  for (const TAbas& c : casos) {
    SCOPED_TRACE(std::to_string(c.C) + std::to_string(c.T) + std::to_string(c.F) + std::to_string(c.A));
    P().FieldByName("tpCliente") = Variant(c.C ? "S" : "N");
    P().FieldByName("tpTransportador") = Variant(c.T ? "S" : "N");
    P().FieldByName("tpFuncionario") = Variant(c.F ? "S" : "N");
    P().FieldByName("tpCredenciada") = Variant(c.A ? "S" : "N");
    // This one handler refreshes the tabs for all four roles, so it is called even when the client
    // role is not the one that changed.
    f->dbcbClienteClick();
    EXPECT_EQ(f->lgAbas->isVisibleTo(f), c.faixa);
    EXPECT_EQ(f->lgAbas->isTabVisible(f->lgAbas->indexOf(f->tabCliente)), c.abaCliente);
    EXPECT_EQ(f->lgAbas->isTabVisible(f->lgAbas->indexOf(f->tabTransportador)), c.abaTransportador);
    // With no role the whole strip is hidden and there is no current tab worth comparing.
    if (c.selecionada && c.faixa) {
      EXPECT_EQ(f->lgAbas->currentWidget(), c.selecionada);
    }
    EXPECT_FALSE(f->dbcbFuncionario->isVisibleTo(f));
  }
}

TEST_F(PersonForm, KeyFiltersDropWhatTheFieldRefuses) {
  TfchPessoas* f = Novo();
  struct TFiltro {
    QLineEdit* edit;
    const char* digitado;
    const char* fica;
  };
  // The name field drops digits and turns letters into capitals, so Ana2 Maria3 becomes ANA MARIA;
  // the other three keep digits alone.
  const TFiltro casos[] = {{f->dbeMae, "Ana2 Maria3", "ANA MARIA"}, {f->dbeFone, "11a33", "1133"},
                           {f->dbeCelular, "9x9", "99"},            {f->dbeNumero, "1b2", "12"}};
  for (const TFiltro& c : casos) {
    c.edit->setFocus();
    c.edit->clear();
    QTest::keyClicks(c.edit, c.digitado);
    EXPECT_EQ(c.edit->text().toStdString(), c.fica) << c.edit->objectName().toStdString();
  }
  f->dbeCEP->setFocus();
  QTest::keyClicks(f->dbeCEP, "01a310b100");
  // The CEP field has a mask, so just the digits are compared: the typed a and b must not use up
  // places meant for digits.
  EXPECT_EQ(ApenasDigitos(f->dbeCEP->text().toStdString()), "01310100");
}

}  // namespace
