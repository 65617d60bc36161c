#pragma once
// What the SiTef back-end tests share: the whole schema with the program's data module, a program folder
// holding the simulated card-client library, a clock moved by the sleeps, the company and the software house,
// a scripted message box, SiTef windows that answer from queues, and a message view with a cancel button.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/scripted_dialogs.h"
#include "clisitef_fixture.h"
#include "database/data_module.h"
#include "payments/tef/dialogos_sitef.h"
#include "payments/tef/sitef.h"
#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace siteftest {

// A message box whose pending-messages call runs what the test asks (the operator clicking meanwhile).
class TCaixaSiTef : public TScriptedDialogs {
 public:
  void ProcessarMensagens() override {
    TScriptedDialogs::ProcessarMensagens();
    if (AoProcessar) AoProcessar();
  }
  std::function<void()> AoProcessar;
};

// The payment form as the service sees it: two labels with their panels and a cancel button.
class TVistaSiTef : public ITefMensagens {
 public:
  void MensagemOperador(const std::string& texto) override { Operador = texto; }
  void MensagemCliente(const std::string& texto) override { Cliente = texto; }
  void MostrarPanelOperador(bool visivel) override { PainelOperador = visivel; }
  void MostrarPanelCliente(bool visivel) override { PainelCliente = visivel; }
  void HabilitarCancelar(bool habilitado) override { Cancelar = habilitado; }
  std::string TextoOperador() const override { return Operador; }
  std::string TextoCliente() const override { return Cliente; }
  bool TemCancelar() const override { return ComCancelar; }
  bool CancelarHabilitado() const override { return Cancelar; }

  std::string Operador, Cliente;
  bool PainelOperador = false, PainelCliente = false, Cancelar = false, ComCancelar = true;
};

// Menus and fields answered from queues (cancelled when empty); the wait runs the operation at once.
class TJanelasSiTef : public IDialogosSiTef {
 public:
  struct TMenu {
    int Resultado;
    int Item;
  };
  int Menu(const std::string& Titulo, const std::vector<std::string>& Opcoes, int& ItemSelecionado) override;
  int Campo(const TCampoSiTef& Campo, std::string& Resposta) override;
  int Aguarde(TDAZoTEFD& Componente, ATEF& Servico) override;

  std::deque<TMenu> Menus;
  std::deque<std::pair<int, std::string>> Campos;
  std::vector<std::string> Vistos;  // "menu <title>: a,b", "campo <title> <type>", "aguarde"
  TVistaSiTef Vista;                // the wait window's label
  bool MensagensLivresNaEspera = false;
  std::function<void(TDAZoTEFD&)> DuranteEspera;
};

class SiTefTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts the simulated library in the program folder under the name the binding looks for.
  void CopiarBiblioteca();
  // The service as the factory makes it: identified, its day opened.
  std::unique_ptr<TSITEF> Servico();
  // A transaction of the sale (its amount also the sale's TEF total).
  TTransacao Transacao(TTipoTransacao tipo, TTipoOperacao operacao, const char* valor = "10", int parcelas = 1);
  // An approved dialogue: the NSU, the receipt copies and the extra values "type=value".
  static std::vector<std::string> Aprovacao(const std::string& nsu, const std::vector<std::string>& valores = {});
  // The file names in the backup folder.
  std::vector<std::string> Backups() const;

  testsupport::TempDir dir;
  clisitefteste::TRoteiroCliSiTef roteiro{dir.Path()};
  std::unique_ptr<TDM1> dm;
  TCaixaSiTef caixa;
  IDialogProvider* caixaAnterior = nullptr;
  TJanelasSiTef janelas;
  IDialogosSiTef* janelasAnteriores = nullptr;
  TDateTime agora = 0;
};

}  // namespace siteftest
