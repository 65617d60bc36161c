/*
 * Checks the about window and the version history window against fixed texts. The first test puts
 * a version lookup and a company name into program-wide state, shows the window and reads its
 * widgets back. The second shows one history window twice and compares its tree, with Filhos
 * turning a node's direct children into strings.
 */
#include "shell/forms/frm_sobre.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "base/file_routines.h"
#include "base/empresa.h"
#include "platform/rtl/app_paths.h"

namespace {

TEST(Sobre, ShowsTheCompanyAndTheExecutablesOwnVersion) {
  SetExecutableVersionInfo([](const std::string& chave) { return chave == "FileVersion" ? "3.10.4.70" : ""; });
  DadosEmpresa.RazaoSocial = "Mercado Modelo Ltda";
  TfrmSobre sobre;
  sobre.show();
  EXPECT_EQ(sobre.edtEmpresa->text(), "Mercado Modelo Ltda");
  EXPECT_TRUE(sobre.edtEmpresa->isReadOnly());
  EXPECT_EQ(sobre.lbVersao->text(), "3.10.4.70");
  EXPECT_EQ(sobre.Label4->text(), "Velmora");
  // No picture in the program folder: the name and version stand in its place.
  EXPECT_TRUE(sobre.Image1->pixmap().isNull());
  EXPECT_TRUE(sobre.Image1->text().contains("Velmora"));
  EXPECT_TRUE(sobre.Image1->text().contains("3.10.4.70"));
  // Both settings outlive the window, so they are put back for the tests that run after this one.
  SetExecutableVersionInfo(nullptr);
  DadosEmpresa = {};
}

std::vector<std::string> Filhos(QTreeWidgetItem* item) {
  std::vector<std::string> r;
  for (int i = 0; i < item->childCount(); ++i) r.push_back(item->child(i)->text(0).toStdString());
  return r;
}

TEST(Sobre, HistoryTreeHoldsEveryVersionInOrderWithOnlyTheLastOpen) {
  TfrmVersoes versoes;
  for (int vez = 0; vez < 2; ++vez) {
    versoes.show();
    QTreeWidget* t = versoes.tvVersoes;
    // A wrong count stops the test, because topLevelItem gives null past the end and the lines
    // below dereference it. A show that appended would give 116 on the second pass.
    ASSERT_EQ(t->topLevelItemCount(), 58) << "showing twice builds the same tree";
    EXPECT_EQ(t->topLevelItem(0)->text(0), QString::fromUtf8("Versão 1.0.0.3 07/12/2016"));
    EXPECT_EQ(Filhos(t->topLevelItem(0)), std::vector<std::string>{"Versão inicial do sistema"});
    // These neighbours share one heading yet keep their own 3 and 2 children, so a heading does
    // not identify an entry.
    EXPECT_EQ(t->topLevelItem(7)->text(0), t->topLevelItem(8)->text(0));
    EXPECT_EQ(t->topLevelItem(7)->text(0), QString::fromUtf8("Versão 1.0.1.11 17/01/2017"));
    EXPECT_EQ(t->topLevelItem(7)->childCount(), 3);
    EXPECT_EQ(t->topLevelItem(8)->childCount(), 2);
    EXPECT_EQ(Filhos(t->topLevelItem(12)),
              (std::vector<std::string>{"Adicionado suporte a logomarca na impressão do DANFE.",
                                        "Implementado o cadastro da empresa na abertura do VLMR."}));
    EXPECT_EQ(t->topLevelItem(14)->child(0)->text(0), QString::fromUtf8("Adicionado a importação de XML de entrada."));
    EXPECT_EQ(t->topLevelItem(56)->text(0), QString::fromUtf8("Versão 3.10.4.69 15/01/2021"));
    EXPECT_EQ(Filhos(t->topLevelItem(56))[0], "Adicionado Radar XML.");
    QTreeWidgetItem* ultimo = t->topLevelItem(57);
    EXPECT_EQ(ultimo->text(0), QString::fromUtf8("Versão 3.10.4.70 18/01/2021"));
    EXPECT_EQ(Filhos(ultimo), std::vector<std::string>{"Outras Correções."});
    EXPECT_TRUE(ultimo->isExpanded());
    for (int i = 0; i < 57; ++i) EXPECT_FALSE(t->topLevelItem(i)->isExpanded()) << i;
    // show() does nothing on a visible window, so hiding makes the next pass a real second
    // showing.
    versoes.hide();
  }
}

}  // namespace
