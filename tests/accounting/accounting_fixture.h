/*
 * Splits exported lines at '|' and checks their fields against a table keyed by record code, and
 * gives tests a database-backed base class with a fixed company, clock and dialogs. ConferirCampos
 * cuts a line with Campos, finds its first field in TabelaCampos and holds the remaining fields
 * against the kinds that Tipos unfolds. Registros picks out the lines of one code for closer
 * checks. FortesTest sets process-wide state in SetUp (DadosEmpresa, the dialog provider, the
 * clock), so a derived fixture has to call both its SetUp and its TearDown.
 */
#pragma once
// The accounting-export writers on the whole schema: the company of DadosEmpresa, scripted dialogs, a fixed
// clock, and the per-record field table every written line is checked against.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "base/text_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"

namespace fortestest {

// "COD|a|b" → {"COD", "a", "b"}; a last empty field counts.
inline std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> campos;
  size_t inicio = 0;
  for (size_t fim; (fim = linha.find('|', inicio)) != std::string::npos; inicio = fim + 1)
    campos.push_back(linha.substr(inicio, fim - inicio));
  // What follows the last separator is pushed even when empty, so "TRA|" gives two fields and an
  // empty line gives one empty field. The result therefore always has an element 0.
  campos.push_back(linha.substr(inicio));
  return campos;
}

// The records' fields in order with their kind: T text, I integer, D date "yyyymmdd", Nn a number with n
// decimals, F a flag "S"/"N". A repeat is written as kind*count.
inline const std::map<std::string, std::string>& TabelaCampos() {
  // The kinds leave out the record code itself, so a line has one field more than its row has
  // kinds.
  static const std::map<std::string, std::string> tabela = {
      {"CAB", "I T D T D D T F"},
      {"PAR", "I T T T T T F*8 I T I T I T T T I I T F T T I F I T F F T F I"},
      {"GRP", "I T I T T"},
      {"UND", "T T"},
      {"NOP", "I T F"},
      {"PRO", "I T I T T I I T I T T N2 T*3 T T T*5 F T*13 F T*2 T T*3 F F F F I"},
      {"OUM", "I T I T"},
      {"IIV", "T D I N2 T N2 T T T N2 N2 N2 N2 I I N2 N2 N2"},
      {"NFM",
       "T*7 I T T D I D I F T*9 N2*11 I F*3 N2*3 F T*7 N2*2 N2*9 N2 F T N2 T N2*2 T I T*2 T T*5 F I T*5 I T D N2 T"},
      {"PNM",
       "I T T I T T N2*3 I N2*4 I I N2*14 I N2*3 T*3 N2*6 I I T*2 I I I T*3 I T*6 N2 T I T*5 F T N2 T*8 F T*3 N2*6 F "
       "T*32"},
      {"INM", "N2 T T T N2*3 I N2*5 F T*3 I T I I T F F F T N2*6 I"},
      {"NVC", "T*4 I T*3 D I D N2*2 I T*3 N2*8 T*3 N2*4 T*3 I T*8 I T*2"},
      {"PNC", "I T I I T N2*2 I N2*4 T T I I I T*3 I T*3 N2*4 I I N2 T*11"},
      {"IVC", "T T N2*4 I N2 F T*2 I I I I F T*4"},
      {"TRA", "I"},
      {"CPE", "T D T T I I I N2 N2 N2 N2 N2 N2 N2*8 T T T T N2*6 F I T"},
      {"PCE", "I N2 T I N2 N2 N2 N2 I I I I N2 N2 I N2 I T*3 I I N2 I T*3 I T*2"},
      {"CFI", "N2 T I N2 N2 N2 N2 N2 F F F I I I I F F"},
      {"FPC", "I N2 I I T"},
      {"ECP", "T D I N3 T"},
      {"IPR", "T T I D D T T N3"},
      {"ICS", "D I T T N3"},
      {"OCC", "T T I N2 N2"},
      {"MDC", "T D I N2"},
      {"MDT", "T N2*8"},
      {"VDT", "I T I T T T T N3 N3 N3 N3"},
      {"ESI", "T T D T T T T N2 D T N2*5 T T T T N2 T*4 T T*2"},
      {"IES", "N2 T I N2 N2 T T T N2 T*25"},
      {"DSS", "T D T T T T T N2 T T T N2 N2 N2 I N2 I I I N2*6 T T T T T D N2 T*4 T T*2"},
      {"ITS", "T T N2 N2 I T T T T I N2 I N2 T T T T*24"},
      {"CTC", "T T T T T T T T D T D T T T T N2*6 T T T*12 T N2 N2 N2 T*12 T T T T T T T T T T N2 T T T T*3 T T T*45"},
  };
  return tabela;
}

// Unfolds a row of the table into one kind per field: "T*3 I" becomes T, T, T, I. An unknown code
// makes at() throw, so callers look the code up first.
inline std::vector<std::string> Tipos(const std::string& registro) {
  std::vector<std::string> lista;
  const std::string& texto = TabelaCampos().at(registro);
  for (size_t i = 0, j; i < texto.size(); i = j + 1) {
    j = texto.find(' ', i);
    // The last kind has no blank after it. Taking the end of the text instead lets j + 1 pass
    // size() and end the loop.
    if (j == std::string::npos) j = texto.size();
    const std::string t = texto.substr(i, j - i);
    const size_t estrela = t.find('*');
    const int vezes = estrela == std::string::npos ? 1 : std::stoi(t.substr(estrela + 1));
    for (int k = 0; k < vezes; ++k) lista.push_back(t.substr(0, estrela));
  }
  return lista;
}

// Every line has its record's field count and every non-empty field its kind.
inline void ConferirCampos(const std::vector<std::string>& linhas) {
  // These are matched against the whole field, so a date needs exactly eight digits, but only its
  // shape is checked and not the calendar.
  static const std::regex inteiro("-?[0-9]+"), data("[0-9]{8}"), logico("[SN]");
  for (const std::string& linha : linhas) {
    SCOPED_TRACE(linha);
    const std::vector<std::string> campos = Campos(linha);
    const std::string& registro = campos[0];
    if (!TabelaCampos().count(registro)) {
      ADD_FAILURE() << "record without a row in the field table";
      // An unknown record is reported without stopping, so the lines after it are still checked.
      continue;
    }
    const std::vector<std::string> tipos = Tipos(registro);
    // Guards the tipos[i - 1] below against running out of range. A failure leaves this function
    // at once, so later lines go unchecked while the calling test goes on.
    ASSERT_EQ(campos.size(), tipos.size() + 1);
    for (size_t i = 1; i < campos.size(); ++i) {
      const std::string& c = campos[i];
      if (c.empty()) continue;
      const std::string& k = tipos[i - 1];
      bool valido = true;
      // Kind T matches no branch and accepts any text. For N the digits after the letter go into
      // the pattern: N2 accepts "12.50" and refuses "12.5" and "12,50".
      if (k == "I")
        valido = std::regex_match(c, inteiro);
      else if (k == "D")
        valido = std::regex_match(c, data);
      else if (k == "F")
        valido = std::regex_match(c, logico);
      else if (k[0] == 'N')
        valido = std::regex_match(c, std::regex("-?[0-9]+\\.[0-9]{" + k.substr(1) + "}"));
      EXPECT_TRUE(valido) << "field " << i << " (" << k << "): " << c;
    }
  }
}

// A valid access key of that model and number, issued in March 2024 by CNPJ 11.222.333/0001-81 in Ceará.
inline std::string ChaveNFe(int numero, const std::string& modelo = "55") {
  char nNF[16];
  std::snprintf(nNF, sizeof nNF, "%09d", numero);
  // The parts have 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 digits, and Modulo11 supplies the check
  // digit that ends the key. The count holds only while numero fits the nine digits it is padded
  // to.
  const std::string corpo = "23" + std::string("2403") + "11222333000181" + modelo + "001" + nNF + "1" + "12345678";
  return corpo + Modulo11(corpo, 9, "0");
}

// The lines of one record code.
inline std::vector<std::string> Registros(const std::vector<std::string>& linhas, const std::string& registro) {
  std::vector<std::string> r;
  for (const std::string& l : linhas)
    if (Campos(l)[0] == registro) r.push_back(l);
  return r;
}

class FortesTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that method, so without this test the
    // set-up would go on after the failure.
    if (HasFatalFailure()) return;
    // Starts from a fresh company for each test, because tests change this global, CRT for one.
    DadosEmpresa = TEmpresa{};
    DadosEmpresa.RazaoSocial = "Mercearia São Jorge Ltda";
    DadosEmpresa.UF = "CE";
    DadosEmpresa.CRT = 3;
    DadosEmpresa.Lucro = "P";
    // The provider is a pointer to a member of this fixture, so TearDown has to withdraw it before
    // the object goes away.
    SetDialogProvider(&dialogos);
    SetNowSource([] { return EncodeDateTime(2024, 4, 5, 10, 30, 0); });
  }
  void TearDown() override {
    SetNowSource(nullptr);
    SetDialogProvider(nullptr);
    SchemaDbTest::TearDown();
  }

  // The period is March 2024, the month in ChaveNFe's keys, and ends before the fixed clock's 5
  // April.
  static TDateTime Inicio() { return EncodeDate(2024, 3, 1); }
  static TDateTime Fim() { return EncodeDate(2024, 3, 31); }

  TScriptedDialogs dialogos;

};

}  // namespace fortestest
