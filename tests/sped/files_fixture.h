/*
 * Supplies the base test class and the line checks for tests of the EFD text files. A test puts
 * its rows in the schema database, takes a writer from NovoEFD on that same connection, saves, and
 * gets the lines back through Ler. ConferirCampos then splits each line with Campos and holds it
 * against TabelaCampos, while Registros narrows the lines to one record code. SetUp has to run
 * before a writer is used, because it fills the global DadosEmpresa and replaces the clock and the
 * sleep handler.
 */
#pragma once
// The EFD writers on the whole schema: the company of DadosEmpresa, a scripted dialog provider, pauses recorded
// instead of slept, the file read back as bytes and decoded by iconv on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "sped/efd.h"
#include "support/file_bytes.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"
#include "support/win1252_text.h"

namespace efdtest {

using testsupport::DeWin1252;
using testsupport::LinhasCRLF;

// Starts after the leading pipe and ends a field at each later one, so "|0190|UN||" gives "0190",
// "UN" and "". Text after the last pipe is dropped, which is why ConferirCampos looks at the last
// character itself.
inline std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> campos;
  size_t inicio = 1;
  for (size_t fim; (fim = linha.find('|', inicio)) != std::string::npos; inicio = fim + 1)
    campos.push_back(linha.substr(inicio, fim - inicio));
  return campos;
}

// The layout's field lists as the records carry them here: T text, I integer, D date "ddmmyyyy", Nn amount with
// n decimals, V a number with only the decimals it needs. The record code itself is the first field; a code with
// "@" and a layout version is the record's form from that version on.
inline const std::map<std::string, std::string>& TabelaCampos() {
  // Built on the first call and shared by all later ones. The n-th type belongs to the n-th field,
  // so H005 with "T D N2 T" is the code, a date, an amount with two decimals and a text.
  static const std::map<std::string, std::string> tabela = {
      {"0000", "T T I D D T T T T T T T T T T"},
      {"0001", "T I"},
      {"0005", "T T T T T T T T T T"},
      {"0100", "T T T T T T T T T T T T T T"},
      {"0150", "T T T T T T T T T T T T T"},
      {"0190", "T T T"},
      {"0200", "T T T T T T T T T T T N2 T"},
      {"0210", "T T N4 N4"},
      {"0400", "T T T"},
      {"0990", "T I"},
      {"C100", "T T T T T T T T T D D N2 I N2 N2 N2 T N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2"},
      {"C101", "T N2 N2 N2"},
      {"C170", "T I T T N2 T N2 N2 I T T I N2 N2 N2 N2 N2 N2 I T T N2 N2 N2 T N2 N2 T T N2 T N2 N2 T T N2 I I"},
      {"C171", "T I N3"},
      {"C190", "T T T N2 N2 N2 N2 N2 N2 N2 N2 T"},
      {"C191", "T N2 N2 N2"},
      {"C300", "T T T T I I D N2 N2 N2 T"},
      {"C310", "T I"},
      {"C320", "T T T N2 N2 V N2 N2 T"},
      {"C321", "T T N3 T N2 N2 N2 N2 N2 N2"},
      {"C350", "T T T I D T N2 N2 N2 N2 N2 T"},
      {"C370", "T I T N3 T N2 N2"},
      {"C390", "T T T N2 N2 N2 N2 N2 T"},
      {"C400", "T T T T T"},
      {"C405", "T D I I I N2 N2"},
      {"C410", "T N2 N2"},
      {"C420", "T T N2 I T"},
      {"C425", "T I N3 T N2 N2 N2"},
      {"C460", "T T T I D N2 N2 N2 T T"},
      {"C470", "T T N3 N3 T N2 T T N2 N2 N2"},
      {"C490", "T T T N2 N2 N2 N2 T"},
      {"C800", "T T T I D N2 N2 N2 T T T N2 N2 N2 N2 N2 N2"},
      {"C850", "T T T N2 N2 N2 N2 T"},
      {"C860", "T T I D I I"},
      {"C890", "T T T N2 N2 N2 N2 T"},
      {"H005", "T D N2 T"},
      {"H010", "T T T N3 N6 N2 T T T T N2"},
      {"K010", "T T"},
      {"K100", "T D D"},
      {"K200", "T D T N3 T T"},
      {"K230", "T D D T T N4"},
      {"K235", "T D T N4 T"},
      {"1010", "T T T T T T T T T T T T T T"},
      {"1300", "T T D N3 N3 N3 N3 N3 N3 N3 N3"},
      {"1310", "T T N3 N3 N3 N3 N3 N3 N3 N3"},
      {"1310@020", "T T N3 N3 N3 N3 N3 N3 N3 N3 N3"},
      {"1320", "T I I T T T T N3 N3 N3 N3"},
      {"1350", "T T T T T"},
      {"1360", "T T D"},
      {"1370", "T I T T"},
      {"1600", "T T N2 N2"},
      {"E100", "T D D"},
      {"E110", "T N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2"},
      {"E116", "T T N2 D T T T T T I"},
      {"E200", "T T D D"},
      {"E210", "T T N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2"},
      {"E250", "T T N2 D T T T T T I"},
      {"E300", "T T D D"},
      {"E310", "T T N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2"},
      {"E316", "T T N2 D T T T T T I"},
      {"9001", "T I"},
      {"9900", "T T I"},
      {"9990", "T I"},
      {"9999", "T I"},
  };
  return tabela;
}

// Every line has its record's fields in number and form; X001 and X990 of every block have two. leiaute020: the
// records in their form of layout 020.
inline void ConferirCampos(const std::vector<std::string>& linhas, bool leiaute020 = false) {
  // Static, so they are compiled once. A date is only checked for eight digits, not for being a
  // real day. The last pattern takes "3" and "3,25" but not "3,", as a comma needs one to four
  // digits after it.
  static const std::regex inteiro("-?[0-9]+"), data("[0-9]{8}"), simples("-?[0-9]+(,[0-9]{1,4})?");
  for (const std::string& linha : linhas) {
    SCOPED_TRACE(linha);
    // Six is the shortest record: a pipe, four characters of code and a pipe. A failure here
    // leaves the function, so the lines after it are not checked.
    ASSERT_GE(linha.size(), 6u);
    EXPECT_EQ(linha.front(), '|');
    EXPECT_EQ(linha.back(), '|');
    const std::vector<std::string> campos = Campos(linha);
    const std::string& registro = campos[0];
    std::string tipos;
    // The "@020" row wins only when the flag is set and the record has one; otherwise the plain
    // row is used. Record 1310 has 10 fields in the plain row and 11 in the other. A code with no
    // row at all, such as B001, falls through to the opening and closing form.
    if (auto it = TabelaCampos().find(registro + "@020"); leiaute020 && it != TabelaCampos().end())
      tipos = it->second;
    else if (auto it2 = TabelaCampos().find(registro); it2 != TabelaCampos().end())
      tipos = it2->second;
    else if (registro.size() == 4 && (registro.substr(1) == "001" || registro.substr(1) == "990"))
      tipos = "T I";
    else {
      ADD_FAILURE() << "record without a row in the field table";
      // Goes on with the next line, so one unknown code does not hide the errors of the others.
      continue;
    }
    std::vector<std::string> lista;
    // Cuts the types at the spaces and treats the end of the string as a last one: "T I" gives "T"
    // at 0 and "I" at 2.
    for (size_t i = 0, j; i < tipos.size(); i = j + 1) {
      j = tipos.find(' ', i);
      if (j == std::string::npos) j = tipos.size();
      lista.push_back(tipos.substr(i, j - i));
    }
    // Fatal, because the loop below uses the index of a field to read lista.
    ASSERT_EQ(campos.size(), lista.size());
    // Field 0 is the record code, already matched by the lookup.
    for (size_t i = 1; i < campos.size(); ++i) {
      const std::string& c = campos[i];
      // An empty field is accepted for every type; only its place in the count matters.
      if (c.empty()) continue;
      const std::string& k = lista[i];
      bool valido = true;
      if (k == "I") {
        valido = std::regex_match(c, inteiro);
      } else if (k == "V") {
        valido = std::regex_match(c, simples);
      } else if (k == "D") {
        valido = std::regex_match(c, data);
      } else if (k[0] == 'N') {
        // For N2 the pattern asks for exactly two decimals: "10,50" passes, "10,5" and "10" do
        // not. A T field reaches none of these branches and stays valid.
        valido = std::regex_match(c, std::regex("-?[0-9]+,[0-9]{" + k.substr(1) + "}"));
      }
      // The message counts fields from 1, so campos[1] is reported as field 2.
      EXPECT_TRUE(valido) << "field " << i + 1 << " (" << k << "): " << c;
    }
  }
}

// An access key of state 23 (CE) with a correct check digit: issuer 11.222.333/0001-81, series 1, the given
// number, model and year-month "yymm".
inline std::string Chave(int numero, const std::string& modelo = "55", const std::string& anoMes = "2401") {
  std::string numeroTexto = std::to_string(numero);
  // Pads to nine digits, 7 becoming "000000007". The number must not be negative or have more than
  // nine digits, or the key loses its fixed length.
  numeroTexto.insert(0, 9 - numeroTexto.size(), '0');
  // 43 digits: 2 of state, 4 of year and month, 14 of issuer, 2 of model, 3 of series, 9 of
  // number, then 1 and 8 fixed ones. The check digit makes 44.
  const std::string base = "23" + anoMes + "11222333000181" + modelo + "001" + numeroTexto + "1" + "12345678";
  int soma = 0, peso = 2;
  // Runs from the last digit to the first with weights 2 to 9, then 2 again. Testing before the
  // decrement lets the unsigned index reach 0 without wrapping.
  for (size_t i = base.size(); i-- > 0;) {
    soma += (base[i] - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  // For Chave(1) the sum is 433, which leaves 4 over 11, so the digit is 7. The result lies
  // between 1 and 11, and both 10 and 11 are written as 0.
  const int resto = 11 - soma % 11;
  return base + std::to_string(resto > 9 ? 0 : resto);
}

class EfdTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    TEmpresa& e = DadosEmpresa;
    // The accented letters take one byte each in Windows-1252 and two in UTF-8, so a file written
    // in the wrong encoding shows up in the lines Ler returns.
    e.RazaoSocial = "Açougue São João Ltda";
    e.NomeFantasia = "Açougue São João";
    e.CNPJ = "12.345.678/0001-90";
    e.UF = "CE";
    e.IE = "06.123.456-7";
    e.CodCidade = "2304400";
    e.CEP = "60000-000";
    e.Logradouro = "Rua A, 12";
    e.Numero = "12";
    e.Bairro = "Centro";
    e.Tel = "3225-1234";
    e.Email = "fiscal.loja-1@x.com.br";
    e.Perfil = "A";
    e.TpAtividade = "1";
    e.CRT = 3;
    e.DiaPagamentoICMS = 10;
    e.CodigoReceita = "1210";
    e.Contador.Nome = "Maria Contadora";
    e.Contador.CPF = "123.456.789-09";
    e.Contador.CRC = "CE-012345/O";
    e.Contador.CEP = "60000-000";
    e.Contador.Logradouro = "Rua B";
    e.Contador.Numero = "200";
    e.Contador.Complemento = "Sala 3";
    e.Contador.Bairro = "Centro";
    e.Contador.Tel = "3225-1234";
    e.Contador.EMail = "contador@x.com.br";
    e.Contador.CodCidade = "2304400";
    // The key checker's year rule reads the clock.
    SetNowSource([] { return EncodeDateTime(2024, 2, 10, 9, 0, 0); });
    // Keeps the requested milliseconds in pausas for a test to read. The lambda holds this
    // fixture's pointer, so it may be called only while the fixture lives.
    SetSleepHandler([this](int ms) { pausas.push_back(ms); });
  }

  // A TEFD of January 2024.
  std::unique_ptr<efd::TEFD> NovoEFD(TDateTime inicio = EncodeDate(2024, 1, 1), TDateTime fim = EncodeDate(2024, 1, 31)) {
    // The writer borrows the fixture's connection and must not outlive it.
    auto e = std::make_unique<efd::TEFD>(&Conn());
    e->DataInicio = inicio;
    e->DataFim = fim;
    return e;
  }
  // The name carries NovoEFD's default period; a test with other dates needs its own path.
  std::string Arquivo() const { return (pasta / "EFD_20240101_20240131.txt").string(); }
  std::vector<std::string> Ler(const std::string& arquivo) {
    const std::string bytes = ReadFileBytes(arquivo);
    // Looks at the raw bytes, because decoding as Windows-1252 would turn the mark into three
    // ordinary characters.
    EXPECT_FALSE(bytes.rfind("\xEF\xBB\xBF", 0) == 0) << "byte-order mark";
    return LinhasCRLF(DeWin1252(bytes));
  }
  std::vector<std::string> ArquivosDaPasta() const {
    std::vector<std::string> nomes;
    for (const auto& f : std::filesystem::directory_iterator(pasta.Path())) nomes.push_back(f.path().filename());
    // A directory iterator has no fixed order, so the names are sorted to compare with a list.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  // The lines of the records of one code.
  static std::vector<std::string> Registros(const std::vector<std::string>& linhas, const std::string& registro) {
    // The code is compared from position 1, after the pipe, so an empty line must not be passed
    // in: compare would throw.
    std::vector<std::string> r;
    for (const std::string& l : linhas)
      if (l.compare(1, 4, registro) == 0) r.push_back(l);
    return r;
  }

  TScriptedDialogs dialogos;
  // Comes after dialogos so that it is torn down before the provider it refers to.
  TDialogProviderScope escopo{dialogos};
  std::vector<int> pausas;
  testsupport::TempDir pasta;

};

}  // namespace efdtest
