#pragma once
// The registry windows whose rows carry tax rules: the company's regime set by each test, the combos chosen by
// their codes as the operator does, and the committed rules seen from a second station.
#include <QComboBox>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "platform/rtl/text.h"
#include "registry_forms_fixture.h"

class RegrasImpostosTest : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    DadosEmpresa.CRT = 3;
  }
  // The operator's choice of the item with that code (its change handler runs); none for an empty code.
  static void Escolher(TComboBoxEx2* cb, const std::string& codigo) {
    ASSERT_TRUE(cb);
    const int i = codigo.empty() ? -1 : IndiceDoCodigo(combo_ex2::Itens(*cb), codigo, -1);
    ASSERT_TRUE(codigo.empty() || i >= 0) << codigo << " not in " << cb->objectName().toStdString();
    cb->setCurrentIndex(i);
  }
  static std::string Codigos(const QComboBox& cb) {
    std::string s;
    for (const std::string& item : combo_ex2::Itens(cb)) s += Concat(s.empty() ? "" : " ", ExtrairCodigo(item));
    return s;
  }
  static void Digitar(TEditNumericEx* e, const char* texto) { e->setText(QString::fromUtf8(texto)); }
  // The committed rules matching the condition: "operacao|cstICMS|origem|pICMS|..." per row, by operacao.
  std::string Regras(const std::string& condicao, const std::string& colunas = "operacao, cstICMS, origem") {
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT CONCAT_WS('|', " + colunas + ") FROM impostos WHERE " + condicao +
                             " ORDER BY operacao, idImposto");
    q.Open();
    std::string s;
    for (; !q.Eof(); q.Next()) s += Concat(s.empty() ? "" : ";", q.Field(0).AsString());
    return s;
  }

};
