#pragma once
// The payment windows on the whole schema inside an MDI main window.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/forms/lst_auxiliar.h"
#include "fiscal/sat/sat_config.h"
#include "fiscal/sat/sat_fixture.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

class PaymentFormsTest : public testsupport::MdiFormsTest {
 protected:
  void Exec(const std::string& sql) { Conn().ExecDirect(sql); }
  // One value as another station sees it ("<none>" without a row, "<null>").
  std::string Comitado(const std::string& sql) {
    auto outra = Connect();
    db::TQuery q(*outra, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
};

// The payment windows that talk to the fiscal integrator program: its simulator on a folder of the test's own,
// which is also the program's folder (settings, secret key), the validator's key the one given.
class IntegratorPaymentFormsTest : public PaymentFormsTest {
 protected:
  explicit IntegratorPaymentFormsTest(std::string chaveValidador) : fChaveValidador(std::move(chaveValidador)) {}
  void SetUp() override {
    PaymentFormsTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(Pasta.Path().string() + "/");
    crypto::SetArquivoChaveSegredos((Pasta.Path() / "chave/segredos.chave").string());
    TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador(fChaveValidador);
  }
  void TearDown() override {
    Programa.Parar();
    PaymentFormsTest::TearDown();
  }
  // The program answering, and the MF-e service on its folders in ServicoSat.
  void Iniciar(const std::string& modo = "") {
    ASSERT_TRUE(integradorteste::IniciarServicoIntegrador(Programa, Pasta.Path(), fChaveValidador, modo));
  }
  // The journal's commands of that method, by parameter name.
  std::vector<std::map<std::string, std::string>> Comandos(const std::string& metodo) const {
    std::vector<std::map<std::string, std::string>> lista;
    for (const auto& c : integradorteste::LerDiarioPrograma(Pasta.Path() / "diario.txt"))
      if (c.metodo == metodo) lista.push_back(c.valores);
    return lista;
  }

  testsupport::TempDir Pasta;
  integradorteste::TIntegradorPrograma Programa;

 private:
  std::string fChaveValidador;
};

// The lookup's search pause, fired only when the test says so.
class TTimerConsultaManual : public ITimerConsulta {
 public:
  void Start() override { fAtivo = true; }
  void Stop() override { fAtivo = false; }
  bool Active() const override { return fAtivo; }
  void Disparar() {
    if (fAtivo && OnTimer) OnTimer();
  }

 private:
  bool fAtivo = false;
};
