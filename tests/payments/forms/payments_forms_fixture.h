#pragma once
// The payment windows on the whole schema inside an MDI main window.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/forms/lst_auxiliar.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "sat/sat_config.h"
#include "sat/sat_fixture.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"
#include "support/timer_consulta_manual.h"

class PaymentFormsTest : public testsupport::MdiFormsTest {};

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

