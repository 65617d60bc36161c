#pragma once
// The accounts tests: the whole schema, the program's data module on it (its shared accounts dataset and the
// one connection), a card machine whose financial company keeps fees, and a customer.
#include <memory>
#include <string>

#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "payments_fixture.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/temp_dir.h"

namespace paytest {

class ContasDbTest : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, limiteCredito) VALUES (40, 'FINANCEIRA REDE', 0), "
         "(7, 'MARIA DAS DORES', 500.00), (8, 'JOSE SEM LIMITE', 0)");
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "idFinanceira) VALUES (1, 'BALCAO', 'REDE', 'S1', 'E1', 40), (2, 'PROPRIA', 'CIELO', 'S2', 'E2', NULL)");
    // Machine 1: Visa with rates, Mastercard free; machine 2 has no financial company.
    Exec("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, vale, cred01, cred03) VALUES "
         "(1, 1, 1.99, 2.50, 3.10, 4.00), (1, 2, 0, 0, 0, 0), (2, 1, 1.50, 1.50, 1.50, 1.50)");
    Conn().Commit();
    dm = std::make_unique<TDM1>();
    DM1 = dm.get();
    dm->FDConnection.SetParams(Params());
    dm->FDConnection.Open();
    IdOperador = "3";
  }
  void TearDown() override {
    dm.reset();
    PaymentsDbTest::TearDown();
  }

  // What another station reads once the program's work is committed.
  std::string Gravado(const std::string& sql) {
    dm->FDConnection.Commit();
    Conn().Commit();
    return Valor(Conn(), sql);
  }
  // What another station reads while the program's work is still open.
  std::string Outra(const std::string& sql) {
    Conn().Commit();
    return Valor(Conn(), sql);
  }
  // Seeds one account through the program's connection (so it sits in the open transaction) and gives its id.
  int64_t Conta(const std::string& status, const std::string& tipo, int pessoa, const std::string& valor,
                const std::string& historico = "", const std::string& origem = "MOV", int64_t idOrigem = 0,
                const std::string& vencimento = "2026-04-10") {
    db::TQuery q(dm->FDConnection,
                 "INSERT INTO contas (tpOrigem, idOrigem, tipo, status, idPessoa, historico, idCaixa, dtLancamento, "
                 "dtVencimento, valor, valDesconto, valMulta, valJuros, caixaBaixa, dtBaixa, valBaixa, codTipoPg) "
                 "VALUES (:origem, :idOrigem, :tipo, :status, :pessoa, :historico, 1, '2026-03-01 08:00:00', "
                 ":vencimento, :valor, 1.00, 2.00, 0.50, 9, IF(:status = 'P', '2026-03-02 10:00:00', NULL), "
                 "IF(:status = 'P', :valor, 0), '01')");
    q.ParamByName("origem") = origem;
    q.ParamByName("idOrigem") = idOrigem;
    q.ParamByName("tipo") = tipo;
    q.ParamByName("status") = status;
    q.ParamByName("pessoa") = int32_t{pessoa};
    q.ParamByName("historico") = historico;
    q.ParamByName("vencimento") = vencimento;
    q.ParamByName("valor") = Variant(Currency::Parse(valor));
    q.ExecSQL();
    return static_cast<int64_t>(q.LastInsertId());
  }

  testsupport::TempDir pasta;
  TScriptedDialogs dialogs;
  TDialogProviderScope escopo{dialogs};
  std::unique_ptr<TDM1> dm;
};

}  // namespace paytest
