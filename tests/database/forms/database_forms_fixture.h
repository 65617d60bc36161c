#pragma once
// Small descendants of the base forms over the data module's shared queries, and the fixture that opens them
// inside an MDI main window on a database with the whole schema.
#include <QMainWindow>
#include <QMdiArea>
#include <memory>
#include <set>
#include <string>

#include "base/forms/mdi.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/forms/fch_base.h"
#include "database/forms/fmd_mestre_detalhe.h"
#include "database/forms/lst_base.h"
#include "platform/access/rights.h"
#include "support/mdi_forms_test.h"

class QPlainTextEdit;
class TComboBoxEx2;
class TDBMemoEx;

// The record form of zqMarcas: its description, and a memo and a combo box that keep Enter for themselves.
class TfchMarcaTeste : public TfchBase {
  Q_OBJECT

 public:
  TfchMarcaTeste();
  void FormCreate() override;
  TDBEditEx* edtDescricao;
  TDBMemoEx* memObs;
  TComboBoxEx2* cbTipo;
  // What the descendant sets in its creation handler.
  static bool SemAutoCommit;
};

class TlstMarcaTeste : public TlstBase {
  Q_OBJECT

 public:
  TlstMarcaTeste();
  void FormCreate() override;
};

// The item form of zqItens.
class TfchItemTeste : public TfchBase {
  Q_OBJECT

 public:
  TfchItemTeste();
};

// The movement with its items.
class TfmdMovimentoTeste : public TfmdMestreDetalhe {
  Q_OBJECT

 public:
  TfmdMovimentoTeste();
  TDBEditEx* edtNomePessoa;
  TDBMemoEx* memObs;
};

// Refuses the controls named "form.control".
class TDireitosTeste : public access_control::IRightsProvider {
 public:
  explicit TDireitosTeste(std::set<std::string> negados) : fNegados(std::move(negados)) {}
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    return fNegados.count(form + "." + controle) == 0;
  }

 private:
  std::set<std::string> fNegados;
};

class BaseFormsTest : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override;

  template <class T>
  T* Abrir() {
    return MDI->CriaForm<T>();
  }
  // One value through the test's own connection, which sees only what was committed ("<none>" without a row).
  std::string Valor(const std::string& sql);
  // What the DM's connection posts and does not commit, as another open window would.
  void PostarSemCommit(int idMarca, const std::string& descricao);
  void Marca(int idMarca, const std::string& descricao);
};
