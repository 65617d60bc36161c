// The SINTEGRA file on the whole schema: every line cut into its fields by the layout table below and checked
// field by field, the file read back as bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/rtl/exception.h"
#include "sped/aliquota_ecf.h"
#include "sped/bloco_c.h"
#include "sped/sintegra.h"
#include "support/file_bytes.h"

namespace {

// The width counts bytes of the file, not characters of UTF-8 text: a line is cut while it is
// still in the file's own code page.
struct TCampo {
  char tipo;  // 'X' text blank-filled, 'N' number zero-filled
  size_t largura;
};

// The layout of each record type, field by field in order.
const std::map<std::string, std::vector<TCampo>>& Leiaute() {
  // Built on the first call and kept for the whole run, so the reference returned stays valid and
  // the table is parsed once, however many lines are cut.
  static const std::map<std::string, std::vector<TCampo>> leiaute = [] {
    // Each field is a type letter followed by its width, with one blank between fields. The widths
    // of a record must add up to 126, as in record 90: 2 + 14 + 14 + 95 + 1. Record 60 has one
    // entry per subtype, keyed in the form TipoDoRegistro gives.
    const std::map<std::string, std::string> texto = {
        {"10", "N2 N14 X14 X35 X30 X2 N10 N8 N8 X1 X1 X1"},
        {"11", "N2 X34 N5 X22 X15 N8 X28 N12"},
        {"50", "N2 N14 X14 N8 X2 N2 X3 N6 N4 X1 N13 N13 N13 N13 N13 N4 X1"},
        {"53", "N2 N14 X14 N8 X2 N2 X3 N6 N4 X1 N13 N13 N13 X1 X1 X29"},
        {"54", "N2 N14 N2 X3 N6 N4 X3 N3 X14 N11 N12 N12 N12 N12 N12 N4"},
        {"60M", "N2 X1 N8 X20 N3 X2 N6 N6 N6 N3 N16 N16 X37"},
        {"60A", "N2 X1 N8 X20 X4 N12 X79"},
        {"60D", "N2 X1 N8 X20 X14 N13 N16 N16 X4 N13 X19"},
        {"75", "N2 N8 N8 X14 X8 X53 X6 N5 N4 N5 N13"},
        {"90", "N2 N14 X14 X95 N1"},
    };
    std::map<std::string, std::vector<TCampo>> r;
    for (const auto& [registro, campos] : texto) {
      std::vector<TCampo>& lista = r[registro];
      // i stands on a field's letter and j on the blank after its width. In "N2 X1" the first
      // round has i = 0 and j = 2, and the next starts at i = 3. After the last field i becomes
      // size + 1, which ends the loop.
      for (size_t i = 0, j; i < campos.size(); i = j + 1) {
        j = campos.find(' ', i);
        // The last field has no blank after it. Left as npos, j + 1 would wrap round to 0 and the
        // loop would start the text again without end.
        if (j == std::string::npos) j = campos.size();
        // The digits run from just after the letter up to j, so "N14" gives the type 'N' and the
        // width 14.
        lista.push_back({campos[i], std::stoul(campos.substr(i + 1, j - i - 1))});
      }
    }
    return r;
  }();
  return leiaute;
}

// The first two digits name the record, except that the lines of record 60 have a different layout
// per subtype. Their third byte is added, which gives "60M", "60A" or "60D", the keys used in
// Leiaute.
std::string TipoDoRegistro(const std::string& linha) {
  std::string tipo = linha.substr(0, 2);
  if (tipo == "60") tipo += linha.substr(2, 1);
  return tipo;
}

// The line cut by its layout, each field decoded to UTF-8 as it stands (fill included).
std::vector<std::string> CamposDoLeiaute(const std::string& linha) {
  std::vector<std::string> campos;
  const auto it = Leiaute().find(TipoDoRegistro(linha));
  // A type that the table lacks fails the test and gives no fields, so a new kind of record needs
  // its layout added before its lines can be checked.
  if (it == Leiaute().end()) {
    ADD_FAILURE() << "no layout for " << linha;
    return campos;
  }
  size_t pos = 0;
  for (const TCampo& c : it->second) {
    // The cut is made on the raw bytes. On a short line substr gives a shorter or empty field, and
    // it throws once pos is past the end.
    const std::string bytes = linha.substr(pos, c.largura);
    // A numeric field takes digits alone: a blank, a sign or a decimal comma in it fails here. The
    // position in the message counts from 1.
    if (c.tipo == 'N') {
      EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << "field at " << pos + 1 << ": " << bytes;
    }
    // Decoding has to wait until after the cut. "ã" is one byte in the file and two in UTF-8, so
    // widths applied to decoded text would shift the fields that follow.
    campos.push_back(efdtest::DeWin1252(bytes));
    pos += c.largura;
  }
  return campos;
}

// SetUp gives the tests a company and four products, and each test adds its own movements. Notas
// uses the keys 100 to 106 and Cupons 39 to 44, so one test can load both. Gerar and Falha then
// run the writer, for a good file and for a refusal.
class Sintegra : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    // A fatal failure inside the base SetUp returns from that function only, so it has to be asked
    // for here before the inserts go on.
    if (HasFatalFailure()) return;
    DadosEmpresa.Cidade = "Fortaleza";
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'GERAL', 'P', '00')");
    // The two blanks before SACOLA PLASTICA are deliberate: record 75 is expected to start with
    // the name itself, filled with blanks at its right.
    Exec("INSERT INTO produtos (idProduto, nome, un, ncm, idgrupoProduto) VALUES (12, 'CARNE', 'KG', '02013000', 91),"
         " (15, '  SACOLA PLASTICA', 'UN', '39232190', 91), (20, 'PAO', 'UN', '19059090', 91),"
         " (21, 'LEITE', 'LT', '04011010', 91)");
  }

  // docProprio follows modo: an exit ("S") is the company's own document, an entry is not. The
  // same day serves as movement and issue date. The tax numbers are stored with their punctuation,
  // while the file is expected to hold digits alone: "11.222.333/0001-81" becomes 11222333000181.
  void Nota(int id, const std::string& tpNota, const std::string& modo, const std::string& st,
            const std::string& dia, int numero, const std::string& cpfCnpj, const std::string& rgIe,
            const std::string& extras = "0, 0, 0, 0, 0") {
    // extras goes into the statement as it stands, so it must hold five SQL values in the order of
    // the last five columns: freight, insurance, PIS, COFINS, other expenses.
    Exec("INSERT INTO movimentacao (idMovimentacao, tpNota, modoMov, docProprio, stMov, dtMovimentacao, dtEmissao, uf,"
         " serie, numNF, cpfCnpj, rgIe, valFrete, valSeguro, valPIS, valCOFINS, valOutrasDespesas) VALUES (" +
         std::to_string(id) + ", '" + tpNota + "', '" + modo + "', '" + (modo == "S" ? "S" : "N") + "', '" + st +
         "', '" + dia + "', '" + dia + "', 'CE', '1', " + std::to_string(numero) + ", '" + cpfCnpj + "', '" + rgIe +
         "', " + extras + ")");
  }
  // valores: qtde, subTotal, valDesconto, valSeguro, bcICMS, vICMS, bcICMSST, pICMS, pRedICMS
  void Item(int mov, int n, int produto, const std::string& cfop, const std::string& cst, const std::string& valores) {
    // valores is put into the statement as written and must give nine values. The CST is stored as
    // passed, without padding, so that short codes reach the writer: "20" is expected as " 20" in
    // record 54, and "0" as two blanks and a zero.
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, valDesconto,"
         " valSeguro, bcICMS, vICMS, bcICMSST, pICMS, pRedICMS, cancelado) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + cfop + "', '" +
         cst + "', " + valores + ", 'N')");
  }

  // The NF-e of January: an exit with three groups and insurance, an entry of a person, a voided number with an
  // item, a note without items, one being assembled, a consumer note and a note of February.
  void Notas() {
    Nota(100, "NFe", "S", "E", "2024-01-10", 123, "11.222.333/0001-81", "06.998.877-1", "0, 10, 0, 0, 0");
    // The reduction of 33.33 comes back in record 75 as 03333, with two decimals and no comma.
    Item(100, 1, 12, "5102", "000", "2, 100, 1.5, 10, 100, 18, 0, 18, 33.33");
    Item(100, 2, 15, "5102", "20", "1.5, 50, 0, 0, 50, 6, 0, 12, 0");
    // Product 12 again, now with an ST base of 10 over a quantity of 3. That makes 3.33 a unit,
    // the 333 at the end of its record 75.
    Item(100, 3, 12, "5405", "060", "3, 30, 0, 0, 0, 0, 10, 0, 0");
    // A person's 11-digit number is zero-filled to 14 digits, and of the note number 1234567 the
    // file keeps the last six digits, 234567. PIS 1.25 and COFINS 2.75 share one line of 4.00 in
    // record 54, and the other expenses of 3 have their own.
    Nota(101, "NFe", "E", "C", "2024-01-20", 1234567, "123.456.789-09", "123", "0, 0, 1.25, 2.75, 3");
    Item(101, 1, 15, "1102", "0", "4, 20, 0, 0, 20, 1.4, 0, 7, 0");
    Nota(102, "NFe", "S", "R", "2024-01-05", 124, "11.222.333/0001-81", "");
    Item(102, 1, 12, "5102", "000", "0, 0, 0, 0, 0, 0, 0, 0, 0");
    // The freight of 5 must not show up anywhere: its line in record 54 would hang on the note's
    // last item, and there is none.
    Nota(103, "NFe", "S", "E", "2024-01-06", 125, "11.222.333/0001-81", "1", "5, 0, 0, 0, 0");
    // Product 21 is used only here and on the note of February, so its absence from record 75
    // proves that both notes were passed over.
    Nota(104, "NFe", "S", "M", "2024-01-07", 126, "11.222.333/0001-81", "1");
    Item(104, 1, 21, "5102", "000", "1, 1, 0, 0, 0, 0, 0, 0, 0");
    // Product 20 is sold on this consumer note alone. The note gives no record 50 or 54, yet its
    // product is expected in record 75.
    Nota(105, "NFCe", "S", "E", "2024-01-08", 7, "", "");
    Item(105, 1, 20, "5102", "000", "1, 2, 0, 0, 0, 0, 0, 0, 0");
    // The first day after the period, which catches an end date taken one day too far.
    Nota(106, "NFe", "S", "E", "2024-02-01", 127, "11.222.333/0001-81", "1");
    Item(106, 1, 21, "5102", "000", "1, 1, 0, 0, 0, 0, 0, 0, 0");
  }

  // Two printers: BE0001 with a reduction on the 3rd and one without coupons on the 4th, BE0002 with one on the
  // 3rd; coupons of the 2nd and 3rd.
  void Cupons() {
    Exec("INSERT INTO ecf (idEcf, modelo, numFabricacao, numECF) VALUES (1, 'X', 'BE0001', '1'), (2, 'Y', 'BE0002',"
         " '2')");
    // A day's gross sales are expected as gt less gtInicial: 1150 - 1000 = 150 for reduction 10,
    // nothing for 11, and 500 - 400 = 100 for 12.
    Exec("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, cro, crz, coo, gt, gtInicial) VALUES "
         "(10, 1, 'BE0001', '2024-01-03', 1, 20, 303, 1150, 1000), (11, 1, 'BE0001', '2024-01-04', 1, 21, 303, 1150,"
         " 1150), (12, 2, 'BE0002', '2024-01-03', 2, 5, 50, 500, 400)");
    // F1 and F2 are to be added into one line "F" of 25, and I1 gets its line although its value
    // is 0. OPNF and AT are expected to give no line of record 60A, while Can-T and DT come out as
    // CANC and DESC.
    Exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (10, '01T1700', 150), (10, 'F1', 20),"
         " (10, 'F2', 5), (10, 'OPNF', 3), (10, 'AT', 1), (10, 'Can-T', 2), (10, 'DT', 4), (10, 'I1', 0),"
         " (10, 'N1', 7), (12, '01T1700', 100)");
    // A coupon of the day before the first reduction. The 60M line of the 3rd must start at COO
    // 301, not at 299.
    Cupom(39, "BE0001", "E", "2024-01-02", 299);
    Cupom(40, "BE0001", "E", "2024-01-03", 301);
    CupomItem(40, 1, 12, "T1700", "N", "1, 100, 100, 17");
    // A cancelled item on a coupon that stands; the cancelled coupon 41 below has an item that was
    // not itself cancelled. Both must end up under CANC, by different ways.
    CupomItem(40, 2, 12, "T1700", "S", "1, 100, 0, 0");
    Cupom(41, "BE0001", "C", "2024-01-03", 302);
    CupomItem(41, 1, 15, "F1", "N", "2, 10, 0, 0");
    Cupom(42, "BE0001", "E", "2024-01-03", 303);
    CupomItem(42, 1, 15, "F1", "N", "1, 5, 0, 0");
    // The same day and product as coupon 40 but on the other printer, so a reduction that picked
    // its coupons by date alone would count this sale too.
    Cupom(44, "BE0002", "E", "2024-01-03", 50);
    CupomItem(44, 1, 12, "T1700", "N", "1.5, 100, 100, 17");
  }
  // The parameter serie fills numFabricacao, the printer's number that ties a coupon to its
  // reductions; the column serie itself gets '1'. numero is the coupon's COO.
  void Cupom(int id, const std::string& serie, const std::string& st, const std::string& dia, int numero) {
    Exec("INSERT INTO movimentacao (idMovimentacao, tpNota, modoMov, docProprio, stMov, dtMovimentacao, dtEmissao,"
         " serie, numNF, numFabricacao) VALUES (" +
         std::to_string(id) + ", 'CF', 'S', 'S', '" + st + "', '" + dia + "', '" + dia + "', '1', " +
         std::to_string(numero) + ", '" + serie + "')");
  }
  // valores: qtde, subTotal, bcICMS, vICMS
  void CupomItem(int mov, int n, int produto, const std::string& aliquota, const std::string& cancelado,
                 const std::string& valores) {
    // aliquota is stored as passed, so a test can choose any of the forms a printer's rate code
    // may take. The CFOP is the same for all coupon items.
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codAliquota, cancelado, codCfop, qtde, subTotal,"
         " bcICMS, vICMS) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + aliquota + "', '" +
         cancelado + "', '5102', " + valores + ")");
  }

  // The name stays the same whatever period Gerar is given, so a second run in one test writes
  // over the first file.
  std::string Arquivo() const { return (pasta / "SINTEGRA_20240101_20240131.txt").string(); }

  // Writes the file and gives its lines as bytes, each checked for its width and its fields.
  std::vector<std::string> Gerar(bool ecf = true, TDateTime inicio = EncodeDate(2024, 1, 1),
                                 TDateTime fim = EncodeDate(2024, 1, 31)) {
    // A new writer for each run, so that nothing counted or set by an earlier one carries over
    // into the next.
    sintegra::TSINTEGRA s(&Conn());
    s.SetDataInicio(inicio);
    s.SetDataFim(fim);
    s.GravarDadosECF = ecf;
    std::string saida;
    s.Salvar(Arquivo(), saida);
    // saida is filled by Salvar with the path of the file it wrote; Falha checks the other side,
    // that it stays empty after an error.
    EXPECT_EQ(saida, Arquivo());
    struct stat st {};
    EXPECT_EQ(::stat(Arquivo().c_str(), &st), 0);
    // The mask drops the bits for the kind of file and keeps the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the owner's alone";
    const std::string bytes = ReadFileBytes(Arquivo());
    const std::vector<std::string> linhas = efdtest::LinhasCRLF(bytes);
    // The writer's own count must agree with the lines really found in the file.
    EXPECT_EQ(static_cast<int64_t>(linhas.size()), s.LinhasGravadas());
    for (const std::string& l : linhas) {
      // The line break is already cut off here; with CR and LF a record takes 128 bytes on disk.
      EXPECT_EQ(l.size(), 126u) << l;
      // Called for its checks alone, the fields being dropped: it fails on a type without layout
      // and on a numeric field with anything but digits. Every test that calls Gerar therefore
      // checks the form of the whole file.
      CamposDoLeiaute(l);
    }
    return linhas;
  }
  // Keeps the order of the file, so comparing the result with a list also checks the order of the
  // records. A type from record 60 is asked for with its letter, as "60M".
  static std::vector<std::vector<std::string>> DoTipo(const std::vector<std::string>& linhas,
                                                      const std::string& tipo) {
    std::vector<std::vector<std::string>> r;
    for (const std::string& l : linhas)
      if (TipoDoRegistro(l) == tipo) r.push_back(CamposDoLeiaute(l));
    return r;
  }
  // Runs the writer over January expecting an Exception, and gives its message for the caller to
  // check. If Salvar succeeds, the test fails here and the empty text returned makes the caller's
  // own checks fail as well.
  std::string Falha(bool ecf = true) {
    sintegra::TSINTEGRA s(&Conn());
    s.SetDataInicio(EncodeDate(2024, 1, 1));
    s.SetDataFim(EncodeDate(2024, 1, 31));
    s.GravarDadosECF = ecf;
    std::string saida;
    try {
      s.Salvar(Arquivo(), saida);
    } catch (const Exception& e) {
      EXPECT_TRUE(saida.empty());
      return e.Message();
    }
    ADD_FAILURE() << "no failure";
    return "";
  }
};

// The table itself is checked first: one wrong width would shift the later fields of that record
// and make good files look bad in the other tests. It needs no database, hence a plain TEST.
TEST(SintegraLeiaute, EveryRecordIs126Wide) {
  for (const auto& [registro, campos] : Leiaute()) {
    size_t soma = 0;
    for (const TCampo& c : campos) soma += c.largura;
    EXPECT_EQ(soma, 126u) << registro;
  }
}

TEST_F(Sintegra, AnEmptyPeriodHoldsTheCompanyAndOneTotal) {
  // This line proves that a missing connection is refused. The try below only reads the message
  // and would pass in silence if nothing were thrown.
  EXPECT_THROW(sintegra::TSINTEGRA(nullptr), Exception);
  try {
    sintegra::TSINTEGRA s(nullptr);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Informe um conector.");
  }
  DadosEmpresa.RazaoSocial = "Padaria São José";
  DadosEmpresa.Logradouro = "Rua Łódź | 10 de uma avenida de nome muito comprido";
  // The period runs from the middle of one month into the next. Record 10 is expected to give
  // whole months, 20240101 to 20240229, 2024 being a leap year.
  const std::vector<std::string> linhas = Gerar(true, EncodeDate(2024, 1, 15), EncodeDate(2024, 2, 10));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(CamposDoLeiaute(linhas[0]),
            (std::vector<std::string>{"10", "12345678000190", "061234567     ", "Padaria São José" + std::string(19, ' '),
                                      "Fortaleza" + std::string(21, ' '), "CE", "0000000000", "20240101", "20240229",
                                      "3", "3", "1"}));
  // "ã" and "é" are one byte each; "Ł" and "ź" are not in the code page.
  EXPECT_EQ(linhas[0].substr(30, 16), "Padaria S\xE3o Jos\xE9");
  // The characters outside the code page become one "?" each, so the address keeps its length and
  // is then cut at 34 bytes. The "|" is ordinary text in this file and stays.
  EXPECT_EQ(CamposDoLeiaute(linhas[1])[1], "Rua ?ód? | 10 de uma avenida de no");
  // The totals are entries of ten characters, two for the type and eight for the count. With no
  // movement there is only type 99, the count of all lines: records 10 and 11 and this one make 3.
  EXPECT_EQ(CamposDoLeiaute(linhas[2]), (std::vector<std::string>{"90", "12345678000190", "061234567     ",
                                                         "9900000003" + std::string(85, ' '), "1"}));
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::MostrarStatus).at(0).Titulo, "SINTEGA");
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::MostrarStatus).at(0).Texto, "Gerando arquivo SINTEGRA");
  // The status window must be closed when the writer ends, so the closing call has to be the last
  // one recorded.
  EXPECT_EQ(dialogos.Last().Kind, TDialogCallKind::FecharStatus);
}

TEST_F(Sintegra, TheAddressRecordFillsNumberComplementAndTelephone) {
  const struct {
    const char *numero, *complemento, *bairro, *tel;
    std::vector<std::string> campos;  // number, complement, district, postal code, contact, telephone
  } casos[] = {
      {"12", "Sala 2", "Centro", "3225-1234",
       {"00012", "Sala 2" + std::string(16, ' '), "Centro" + std::string(9, ' '), "60000000",
        "Açougue São João Ltda" + std::string(7, ' '), "000032251234"}},
      {"S/N", "Galpão 3", "Aldeota", "(85) 3225-1234",
       {"00000", "Galpão 3" + std::string(14, ' '), "Aldeota" + std::string(8, ' '), "60000000",
        "Açougue São João Ltda" + std::string(7, ' '), "008532251234"}},
      {"S/N", "", "Bairro de Vinte Letr", "8532251234",
       {"00000", "Sem Número" + std::string(12, ' '), "Bairro de Vinte", "60000000",
        "Açougue São João Ltda" + std::string(7, ' '), "008532251234"}},
      {"0", " ", "Centro", "",
       {"00000", "Sem Número" + std::string(12, ' '), "Centro" + std::string(9, ' '), "60000000",
        "Açougue São João Ltda" + std::string(7, ' '), "000000000000"}},
  };
  // "S/N" is not a number and gives 00000. "Sem Número" stands in only when the complement is
  // empty or blank too; "Galpão 3" is kept. A telephone is reduced to its digits and zero-filled
  // to 12, so (85) 3225-1234 becomes 008532251234.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero + std::string(" / ") + c.complemento);
    DadosEmpresa.Numero = c.numero;
    DadosEmpresa.Complemento = c.complemento;
    DadosEmpresa.Bairro = c.bairro;
    DadosEmpresa.Tel = c.tel;
    // Record 11 is the second line of the file, straight after the company's record 10.
    const std::vector<std::string> campos = CamposDoLeiaute(Gerar()[1]);
    ASSERT_EQ(campos.size(), 8u);
    // The first two fields are left out of the cases: the record type and the street, which does
    // not change with the number and is checked on its own below.
    EXPECT_EQ(std::vector<std::string>(campos.begin() + 2, campos.end()), c.campos);
    EXPECT_EQ(campos[1], "Rua A, 12" + std::string(25, ' '));
  }
}

// Note 100 has two rates under CFOP 5102 and so takes two lines there, 12 % before 18 %, followed
// by its line for 5405. The lines of a note are ordered by CFOP and then by rate.
TEST_F(Sintegra, TheNotesGiveOneRecord50PerCfopAndRateAndTheirItems) {
  Notas();
  const std::vector<std::string> linhas = Gerar();
  using V = std::vector<std::string>;
  const std::string z13(13, '0');
  // By day, entries and exits together; the note without items and the one being assembled give nothing. The
  // defaced and the cancelled notes: values zero, situation "S". The 18 % group: 100 less the discount 1,50 plus
  // the insurance 10.
  EXPECT_EQ(DoTipo(linhas, "50"),
            (std::vector<V>{
                {"50", "11222333000181", "ISENTO        ", "20240105", "CE", "55", "1  ", "000124", "5102", "P", z13,
                 z13, z13, z13, z13, "0000", "S"},
                {"50", "11222333000181", "069988771     ", "20240110", "CE", "55", "1  ", "000123", "5102", "P",
                 "0000000005000", "0000000005000", "0000000000600", z13, z13, "1200", "N"},
                {"50", "11222333000181", "069988771     ", "20240110", "CE", "55", "1  ", "000123", "5102", "P",
                 "0000000010850", "0000000010000", "0000000001800", z13, "0000000001000", "1800", "N"},
                {"50", "11222333000181", "069988771     ", "20240110", "CE", "55", "1  ", "000123", "5405", "P",
                 "0000000003000", z13, z13, z13, z13, "0000", "N"},
                {"50", "00012345678909", "ISENTO        ", "20240120", "CE", "55", "1  ", "234567", "1102", "T", z13,
                 z13, z13, z13, z13, "0000", "S"},
            }));
  const std::string z12(12, '0');
  // Entries come first, which puts note 234567 of the 20th ahead of the exits of the 5th and the
  // 10th. Unlike in record 50, the items of the cancelled entry keep their amounts. Quantities
  // have three decimals, so 4 is written 00000004000, and the lines of expenses leave the CST and
  // the product blank.
  EXPECT_EQ(DoTipo(linhas, "54"),
            (std::vector<V>{
                {"54", "00012345678909", "55", "1  ", "234567", "1102", "  0", "001", "15            ", "00000004000",
                 "000000002000", z12, "000000002000", z12, z12, "0700"},
                // PIS plus COFINS, then the other expenses, under the last item's CFOP.
                {"54", "00012345678909", "55", "1  ", "234567", "1102", "   ", "993", std::string(14, ' '),
                 "00000000000", "000000000400", z12, z12, z12, z12, "0000"},
                {"54", "00012345678909", "55", "1  ", "234567", "1102", "   ", "999", std::string(14, ' '),
                 "00000000000", "000000000300", z12, z12, z12, z12, "0000"},
                {"54", "11222333000181", "55", "1  ", "000124", "5102", "000", "001", "12            ", "00000000000",
                 z12, z12, z12, z12, z12, "0000"},
                {"54", "11222333000181", "55", "1  ", "000123", "5102", "000", "001", "12            ", "00000002000",
                 "000000010000", "000000000150", "000000010000", z12, z12, "1800"},
                {"54", "11222333000181", "55", "1  ", "000123", "5102", " 20", "002", "15            ", "00000001500",
                 "000000005000", z12, "000000005000", z12, z12, "1200"},
                {"54", "11222333000181", "55", "1  ", "000123", "5405", "060", "003", "12            ", "00000003000",
                 "000000003000", z12, z12, "000000001000", z12, "0000"},
                {"54", "11222333000181", "55", "1  ", "000123", "5405", "   ", "992", std::string(14, ' '),
                 "00000000000", "000000001000", z12, z12, z12, z12, "0000"},
            }));
  // Every movement of the period moves its products, whatever its kind; the largest rates of a product stand.
  EXPECT_EQ(DoTipo(linhas, "75"),
            (std::vector<V>{
                {"75", "20240101", "20240131", "12            ", "02013000", "CARNE" + std::string(48, ' '),
                 "KG    ", "00000", "1800", "03333", "0000000000333"},
                {"75", "20240101", "20240131", "15            ", "39232190", "SACOLA PLASTICA" + std::string(38, ' '),
                 "UN    ", "00000", "1200", "00000", "0000000000000"},
                {"75", "20240101", "20240131", "20            ", "19059090", "PAO" + std::string(50, ' '), "UN    ",
                 "00000", "0000", "00000", "0000000000000"},
            }));
  // The printers' data was asked for, but without any reduction in the period it adds no record.
  EXPECT_TRUE(DoTipo(linhas, "60M").empty());
  // The 19 lines are records 10 and 11, five of type 50, eight of 54, three of 75 and this one.
  // Four entries take 40 of the field's 95 bytes and blanks fill the other 55.
  EXPECT_EQ(CamposDoLeiaute(linhas.back())[3], "5000000005" "5400000008" "7500000003" "9900000019" + std::string(55, ' '));
}

TEST_F(Sintegra, TheFiscalPrintersGiveTheirReductionsTotalisersAndDays) {
  Cupons();
  const std::vector<std::string> linhas = Gerar();
  using V = std::vector<std::string>;
  std::vector<std::string> tipos;
  for (const std::string& l : linhas) tipos.push_back(TipoDoRegistro(l));
  // A reduction's totalisers and items follow its own 60M line before the next reduction begins.
  // Reduction 11 has neither, so two 60M lines meet in the middle. The printers come one after the
  // other, each with its days in order.
  EXPECT_EQ(tipos, (V{"10", "11", "60M", "60A", "60A", "60A", "60A", "60A", "60A", "60D", "60D", "60D", "60D", "60M",
                      "60M", "60A", "60D", "75", "75", "90"}));
  const std::string s1 = "BE0001" + std::string(14, ' '), s2 = "BE0002" + std::string(14, ' ');
  const std::string b37(37, ' ');
  EXPECT_EQ(DoTipo(linhas, "60M"),
            (std::vector<V>{
                {"60", "M", "20240103", s1, "001", "2D", "000301", "000303", "000020", "001", "0000000000015000",
                 "0000000000115000", b37},
                // No coupons on the 4th: the last COO of the 3rd for both.
                {"60", "M", "20240104", s1, "001", "2D", "000303", "000303", "000021", "001", "0000000000000000",
                 "0000000000115000", b37},
                {"60", "M", "20240103", s2, "002", "2D", "000050", "000050", "000005", "002", "0000000000010000",
                 "0000000000050000", b37},
            }));
  const std::string b79(79, ' ');
  // Six lines for reduction 10, in the order of their codes: 20 + 5 gives the 25.00 of "F", and
  // "I" is written with zero.
  EXPECT_EQ(DoTipo(linhas, "60A"), (std::vector<V>{
                                       {"60", "A", "20240103", s1, "1700", "000000015000", b79},
                                       {"60", "A", "20240103", s1, "CANC", "000000000200", b79},
                                       {"60", "A", "20240103", s1, "DESC", "000000000400", b79},
                                       {"60", "A", "20240103", s1, "F   ", "000000002500", b79},
                                       {"60", "A", "20240103", s1, "I   ", "000000000000", b79},
                                       {"60", "A", "20240103", s1, "N   ", "000000000700", b79},
                                       {"60", "A", "20240103", s2, "1700", "000000010000", b79},
                                   }));
  const std::string b19(19, ' '), p12 = "12" + std::string(12, ' '), p15 = "15" + std::string(12, ' ');
  const std::string z16(16, '0'), z13(13, '0');
  // Each reduction only its own printer's coupons; the cancelled item and the cancelled coupon apart.
  EXPECT_EQ(DoTipo(linhas, "60D"),
            (std::vector<V>{
                {"60", "D", "20240103", s1, p12, "0000000001000", "0000000000010000", "0000000000010000", "1700",
                 "0000000001700", b19},
                {"60", "D", "20240103", s1, p12, "0000000001000", "0000000000010000", z16, "CANC", z13, b19},
                {"60", "D", "20240103", s1, p15, "0000000002000", "0000000000001000", z16, "CANC", z13, b19},
                {"60", "D", "20240103", s1, p15, "0000000001000", "0000000000000500", z16, "F   ", z13, b19},
                {"60", "D", "20240103", s2, p12, "0000000001500", "0000000000010000", "0000000000010000", "1700",
                 "0000000001700", b19},
            }));
  // Record 60 is totalled over its subtypes: three M, seven A and five D make 15. With records 10
  // and 11, two of type 75 and this one, the file has 20 lines.
  EXPECT_EQ(CamposDoLeiaute(linhas.back())[3], "6000000015" "7500000002" "9900000020" + std::string(65, ' '));

  const std::vector<std::string> semEcf = Gerar(false);
  for (const std::string& l : semEcf) EXPECT_NE(l.substr(0, 2), "60");
  // What is left is records 10, 11, two of 75 and 90: the products sold on coupons are still
  // listed when the printers' records are not.
  EXPECT_EQ(semEcf.size(), 5u);
}

TEST_F(Sintegra, ManyItemsAreCountedBeyondSixteenBits) {
  Nota(200, "NFe", "S", "E", "2024-01-10", 1, "11.222.333/0001-81", "1");
  Nota(201, "NFe", "S", "E", "2024-01-11", 2, "11.222.333/0001-81", "1");
  // The raised limit lets the recursive query count up to 20,000. Crossed with the two notes, that
  // makes 40,000 items in a single statement, more than a signed 16-bit counter can hold (32,767).
  Conn().ExecScript(
      "SET SESSION max_recursive_iterations = 100000; SET @exec_trigger = 0;"
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, cancelado)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
      " SELECT m.idMovimentacao, n.i, 12, '5102', '000', 1, 1, 'N' FROM n"
      " CROSS JOIN (SELECT 200 AS idMovimentacao UNION ALL SELECT 201) m;"
      "SET @exec_trigger = NULL;");
  const std::vector<std::string> linhas = Gerar();
  // 40,000 lines of record 54, two of 50, one of 75 for the single product, and records 10, 11 and
  // 90. The ASSERT stops the test before the last line of a wrong file is read.
  ASSERT_EQ(linhas.size(), 40006u);
  EXPECT_EQ(CamposDoLeiaute(linhas.back())[3], "5000000002" "5400040000" "7500000001" "9900040006" + std::string(55, ' '));
}

// A month of more notes than the writer reads at a time, their keys out of the dates' order: every note's records
// come in the dates' order all the same, each note's lines together, record 54's entries before its exits.
TEST_F(Sintegra, AMonthOfManyNotesKeepsTheirOrderAcrossEveryRead) {
  constexpr int kNotas = 1300;
  // Note n: day 1 + (7n mod 28), an entry when n is a multiple of 3; item 2 (an ST item) entered before item 1.
  Conn().ExecScript(
      "SET SESSION max_recursive_iterations = 100000; SET @exec_trigger = 0;"
      "INSERT INTO movimentacao (idMovimentacao, tpNota, modoMov, docProprio, stMov, dtMovimentacao, dtEmissao, uf,"
      " serie, numNF, cpfCnpj, rgIe, valFrete, valSeguro, valPIS, valCOFINS, valOutrasDespesas)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kNotas) +
      ")"
      " SELECT 1000 + i, 'NFe', IF(i % 3 = 0, 'E', 'S'), IF(i % 3 = 0, 'N', 'S'), 'E',"
      " DATE_ADD('2024-01-01', INTERVAL (7 * i) % 28 DAY), DATE_ADD('2024-01-01', INTERVAL (7 * i) % 28 DAY), 'CE',"
      " '1', i, '11.222.333/0001-81', '06.998.877-1', 0, 0, 0, 0, 0 FROM n;"
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, bcICMS, pICMS, vICMS,"
      " bcICMSST, vICMSST, cancelado)"
      " SELECT idMovimentacao, 2, 15, IF(modoMov = 'E', '1403', '5405'), '060', 1, 10, 0, 0, 0, 10, 1.7, 'N'"
      " FROM movimentacao WHERE idMovimentacao > 1000;"
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, bcICMS, pICMS, vICMS,"
      " bcICMSST, vICMSST, cancelado)"
      " SELECT idMovimentacao, 1, 12, IF(modoMov = 'E', '1102', '5102'), '000', 1, idMovimentacao, idMovimentacao,"
      " 18, idMovimentacao * 0.18, 0, 0, 'N' FROM movimentacao WHERE idMovimentacao > 1000;"
      "SET @exec_trigger = NULL;");
  // The notes by date and key, as the file holds them.
  std::vector<int> ordem;
  for (int n = 1; n <= kNotas; ++n) ordem.push_back(n);
  // 7n mod 28 takes only the values 0, 7, 14 and 21, so the 1,300 notes fall on four days, 325 on
  // each. The sort must be stable to keep notes of one day in the order of their keys: 4, 8, 12
  // and so on come first, on day 1.
  std::stable_sort(ordem.begin(), ordem.end(), [](int a, int b) { return (7 * a) % 28 < (7 * b) % 28; });
  const auto numero = [](int n) {
    const std::string s = std::to_string(n);
    return std::string(6 - s.size(), '0') + s;
  };
  using V = std::vector<std::string>;
  std::vector<V> esperados50, esperados53, entradas54, saidas54;
  for (int n : ordem) {
    const bool entrada = n % 3 == 0;
    // Item 1 is worth 1000 + n, and the two zeros appended are its cents: note 5 gives 1005.00,
    // written 0000000100500.
    const std::string total = std::to_string(1000 + n) + "00";
    esperados50.push_back({numero(n), entrada ? "1102" : "5102", std::string(13 - total.size(), '0') + total});
    // The ST item's goods of 10.00 plus the tax retained of 1.70, on entries and exits alike.
    esperados50.push_back({numero(n), entrada ? "1403" : "5405", "0000000001170"});
    // Only the company's own exits give record 53. Of the 1,300 notes 433 are entries, which
    // leaves the 867 lines in the totals below.
    if (!entrada) esperados53.push_back({numero(n), "5405", "0000000001000", "0000000000170"});
    for (const char* item : {"001", "002"}) (entrada ? entradas54 : saidas54).push_back({numero(n), item});
  }
  // The notes of each half keep the order of their dates; only record 54 splits the month in this
  // way.
  std::vector<V> esperados54 = entradas54;
  esperados54.insert(esperados54.end(), saidas54.begin(), saidas54.end());

  const std::vector<std::string> linhas = Gerar(false);
  std::vector<V> r50, r53, r54;
  // Field 7 is the note's number, 8 its CFOP and 10 the total of the line. Records 50 and 53 share
  // these positions, while record 54 has the number at 4 and the item at 7.
  for (const V& r : DoTipo(linhas, "50")) r50.push_back({r[7], r[8], r[10]});
  for (const V& r : DoTipo(linhas, "53")) r53.push_back({r[7], r[8], r[10], r[11]});
  for (const V& r : DoTipo(linhas, "54")) r54.push_back({r[4], r[7]});
  EXPECT_EQ(r50, esperados50);
  EXPECT_EQ(r53, esperados53);
  EXPECT_EQ(r54, esperados54);
  const std::string todas = std::to_string(linhas.size());
  // Five entries of ten characters; the blanks after them are left out. The count of all lines is
  // taken from the file itself and not worked out by hand.
  EXPECT_EQ(CamposDoLeiaute(linhas.back())[3].substr(0, 50),
            "5000002600"
            "5300000867"
            "5400002600"
            "7500000002"
            "99" +
                std::string(8 - todas.size(), '0') + todas);
}

TEST_F(Sintegra, AFailureNamesItsRecordAndWritesNothing) {
  Notas();
  // With its table gone, the query for the items fails at the first record that needs it, which is
  // record 50.
  Exec("RENAME TABLE itens TO itens_fora");
  const std::string erro = Falha();
  // Put back before anything is checked, because the rest of this test still reads the items.
  Exec("RENAME TABLE itens_fora TO itens");
  // Each method puts its name in front of the message on the way out, so the text tells the path
  // from Salvar to the record. A search with rfind from position 0 matches only at the start.
  EXPECT_EQ(erro.rfind("TSINTEGRA.Salvar\rTSINTEGRA.Reg50\r", 0), 0u) << erro;
  EXPECT_NE(erro.find("itens"), std::string::npos) << erro;
  EXPECT_FALSE(std::filesystem::exists(Arquivo()));
  // The status window is closed after a failure too, and opened once only.
  EXPECT_EQ(dialogos.Last().Kind, TDialogCallKind::FecharStatus);
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::MostrarStatus).size(), 1u);

  // A negative amount has no place in an unsigned field: refused with the note's number.
  // A negative amount has no place in an unsigned field: refused with the note's number. (The items' amounts are
  // unsigned columns; the note's own can hold a sign.)
  const struct {
    const char* sql;
    const char* campo;
  } negativos[] = {
      {"UPDATE movimentacao SET valSeguro = -10 WHERE idMovimentacao = 100", "valSeguro"},
      {"UPDATE movimentacao SET valPIS = -10 WHERE idMovimentacao = 100", "valPIS + valCOFINS"},
  };
  for (const auto& n : negativos) {
    SCOPED_TRACE(n.sql);
    // Both amounts are set back before each case. Otherwise the negative insurance of the first
    // would still be there and would be the one reported in the second.
    Exec("UPDATE movimentacao SET valSeguro = 10, valPIS = 0 WHERE idMovimentacao = 100");
    Exec(n.sql);
    const std::string texto = Falha();
    // Record 54 is where the note's own expenses get their lines, so the refusal comes from there
    // and not from record 50.
    EXPECT_EQ(texto.rfind("TSINTEGRA.Salvar\rTSINTEGRA.Reg54\r", 0), 0u) << texto;
    EXPECT_NE(texto.find("NF-e 123 série 1"), std::string::npos) << texto;
    EXPECT_NE(texto.find(n.campo), std::string::npos) << texto;
    EXPECT_FALSE(std::filesystem::exists(Arquivo()));
  }
  // A reduction whose grand total went back is refused too.
  Exec("UPDATE movimentacao SET valSeguro = 10, valPIS = 0 WHERE idMovimentacao = 100");
  Cupons();
  // The day's sales would be 500 - 2000 = -1500, which an unsigned field cannot hold.
  Exec("UPDATE reducoes SET gtInicial = 2000 WHERE idReducao = 12");
  const std::string ecf = Falha();
  EXPECT_EQ(ecf.rfind("TSINTEGRA.Salvar\rTSINTEGRA.Reg60M\r", 0), 0u) << ecf;
  EXPECT_NE(ecf.find("BE0002"), std::string::npos) << ecf;
  // Without the printers' data the bad reduction is not looked at, and the same month is written.
  EXPECT_NO_THROW(Gerar(false));
}

// A note's items in their own order, whatever the order they were stored in; its expenses under the last one's
// CFOP.
TEST_F(Sintegra, ANotesItemsComeInTheirOrderWithItsExpensesUnderTheLastOnesCfop) {
  Nota(130, "NFe", "S", "E", "2024-01-16", 150, "11.222.333/0001-81", "06.998.877-1", "7, 0, 0, 0, 0");
  Item(130, 3, 20, "5405", "060", "1, 3, 0, 0, 0, 0, 0, 0, 0");
  Item(130, 1, 12, "5102", "000", "1, 1, 0, 0, 0, 0, 0, 0, 0");
  Item(130, 2, 15, "5101", "000", "1, 2, 0, 0, 0, 0, 0, 0, 0");
  std::vector<std::vector<std::string>> itens;
  for (const auto& r : DoTipo(Gerar(), "54")) itens.push_back({r[5], r[7], r[8], r[10]});
  EXPECT_EQ(itens, (std::vector<std::vector<std::string>>{{"5102", "001", "12            ", "000000000100"},
                                                          {"5101", "002", "15            ", "000000000200"},
                                                          {"5405", "003", "20            ", "000000000300"},
                                                          {"5405", "991", std::string(14, ' '), "000000000700"}}));
}

// Record 75 takes a product's largest rates over every item of the period, whichever document holds it and
// whether the item stands or was cancelled; a missing value counts for nothing.
TEST_F(Sintegra, AProductsLargestRatesComeFromEveryItemOfThePeriod) {
  // Note 122 is cancelled and 121 is a consumer note, and both still count for the rates; 123 is
  // being assembled and does not.
  Nota(120, "NFe", "S", "E", "2024-01-11", 140, "11.222.333/0001-81", "06.998.877-1");
  Nota(121, "NFCe", "S", "E", "2024-01-12", 8, "", "");
  Nota(122, "NFe", "E", "C", "2024-01-13", 141, "11.222.333/0001-81", "06.998.877-1");
  Nota(123, "NFe", "S", "M", "2024-01-14", 142, "11.222.333/0001-81", "06.998.877-1");
  const struct {
    int mov, item, produto;
    const char* valores;  // qtde, pICMS, pRedICMS, pIPI, bcICMSST, cancelado
  } itens[] = {
      // 12: its largest ICMS rate on a cancelled item of a standing NF-e, its largest reduction on the consumer
      // note, its largest unit ST base (33,33) on the cancelled NF-e.
      {120, 1, 12, "1, 12, 0, NULL, 10, 'N'"},
      {120, 2, 12, "1, 25, 0, 0, 0, 'S'"},
      {121, 1, 12, "2, 7, 41.5, NULL, 0, 'N'"},
      {122, 1, 12, "3, 4, 0, 2, 100, 'N'"},
      // 15: only on the consumer note, no quantity, so no unit base, and no rate at all.
      {121, 2, 15, "0, NULL, NULL, NULL, 5, 'N'"},
      // 20: only on a note being assembled, which moves nothing.
      {123, 1, 20, "1, 18, 0, 5, 0, 'N'"},
  };
  for (const auto& i : itens)
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, pICMS, pRedICMS, pIPI,"
        " bcICMSST, cancelado) VALUES (" +
        std::to_string(i.mov) + ", " + std::to_string(i.item) + ", " + std::to_string(i.produto) + ", '5102', '000', " +
        i.valores + ")");
  using V = std::vector<std::string>;
  std::vector<V> taxas;
  for (const V& r : DoTipo(Gerar(), "75")) taxas.push_back({r[3], r[7], r[8], r[9], r[10]});
  // For product 12 the IPI rate of 2 and the ST base of 100 over 3 units, 33.33, come from the
  // cancelled entry, the ICMS rate of 25 from a cancelled item and the reduction of 41.5 from the
  // consumer note. The four maxima are taken separately. Product 15 shows that a zero quantity
  // gives a unit base of 0.
  EXPECT_EQ(taxas, (std::vector<V>{{"12            ", "00200", "2500", "04150", "0000000003333"},
                                   {"15            ", "00000", "0000", "00000", "0000000000000"}}));
}

TEST_F(Sintegra, AnOwnExitRetainingStGivesItsTotalItsStAndItsIpi) {
  Nota(110, "NFe", "S", "E", "2024-01-12", 130, "11.222.333/0001-81", "06.998.877-1");
  Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, valDesconto, valFrete,"
       " bcICMS, pICMS, vICMS, bcICMSST, vICMSST, vIPI, pIPI, cancelado) VALUES"
       " (110, 1, 12, '5403', '010', 10, 500, 20, 10, 480, 18, 86.40, 556.80, 104.30, 24, 5, 'N'),"
       " (110, 2, 15, '5102', '000', 1, 100, 0, 0, 100, 18, 18, 0, 0, 0, 0, 'N'),"
       " (110, 3, 15, '5102', '000', 1, 900, 0, 0, 900, 18, 162, 0, 0, 0, 0, 'S')");
  const std::vector<std::string> linhas = Gerar();
  using V = std::vector<std::string>;
  // The note's total, 718,30 (the goods less the discount, with the freight, the IPI and the retained ST, without
  // the cancelled item), is the sum of its record 50 lines.
  Currency total;
  // The amounts have no decimal comma, so they are added up as whole cents. Item 1 gives 500 - 20
  // + 10 + 24 + 104.30 = 618.30 and item 2 gives 100; the cancelled 900 stays out.
  for (const V& r : DoTipo(linhas, "50")) total += Currency::Parse(r[10]);
  EXPECT_EQ(total, Currency(71830));
  // The one item with ST: its base of 556.80, the tax of 104.30, and its freight of 10 as the
  // expenses.
  EXPECT_EQ(DoTipo(linhas, "53"),
            (std::vector<V>{{"53", "11222333000181", "069988771     ", "20240112", "CE", "55", "1  ", "000130", "5403",
                             "P", "0000000055680", "0000000010430", "0000000001000", "N", " ",
                             std::string(29, ' ')}}));
  const std::vector<V> itens = DoTipo(linhas, "54");
  ASSERT_GE(itens.size(), 1u);
  // Field 14 of record 54 is the item's IPI, here 24.00.
  EXPECT_EQ(itens[0][14], "000000002400");
  const std::vector<V> produtos = DoTipo(linhas, "75");
  ASSERT_EQ(produtos.size(), 2u);
  // Field 7 of record 75 is the product's IPI rate: 5 % for product 12, and none for product 15.
  EXPECT_EQ(produtos[0][7], "00500");
  EXPECT_EQ(produtos[1][7], "00000");
}

// A note's CFOPs and rates are told apart as the database compares them: codes that differ only by blanks at
// their end are one, a missing rate is not the rate 0, and the lines follow the codes' and rates' order.
TEST_F(Sintegra, ANotesCfopsAndRatesAreGroupedAsTheDatabaseComparesThem) {
  Nota(140, "NFe", "S", "E", "2024-01-09", 160, "11.222.333/0001-81", "06.998.877-1");
  const struct {
    int item;
    const char* cfop;
    const char* valores;  // subTotal, bcICMS, pICMS, vICMS, bcICMSST, vICMSST, valFrete
  } itens[] = {
      {1, "540", "10, 0, 0, 0, 10, 1.7, 0"},    {2, "5102", "4, 4, NULL, 0, 0, 0, 0"},
      {3, "510 ", "2, 2, 18, 0.36, 0, 0, 0.5"}, {4, "5102", "8, 8, 0, 0, 0, 0, 0"},
      {5, "540 ", "20, 0, 0, 0, 20, 3.4, 1"},   {6, "510", "1, 1, 18, 0.18, 0, 0, 0"},
      {7, "5102", "16, 16, NULL, 0, 0, 0, 0"},
  };
  for (const auto& i : itens)
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, bcICMS, pICMS,"
        " vICMS, bcICMSST, vICMSST, valFrete, cancelado) VALUES (140, " +
        std::to_string(i.item) + ", 12, '" + i.cfop + "', '000', 1, " + i.valores + ", 'N')");
  // An earlier note retaining ST, and a received one, which retains nothing of its own.
  Nota(141, "NFe", "S", "E", "2024-01-08", 161, "11.222.333/0001-81", "06.998.877-1");
  // An entry with the same ST amounts as note 141 on the same day, so that the direction alone
  // explains why it has no record 53.
  Nota(142, "NFe", "E", "E", "2024-01-08", 162, "11.222.333/0001-81", "06.998.877-1");
  for (int nota : {141, 142})
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, subTotal, bcICMSST, vICMSST,"
        " cancelado) VALUES (" +
        std::to_string(nota) + ", 1, 12, '5405', '010', 1, 5, 5, 0.85, 'N')");
  std::vector<std::string> linhas = Gerar();
  // Every record 53 comes after the last record 50, in the notes' order.
  std::string tipos;
  for (const std::string& l : linhas) tipos += l.substr(0, 2) + " ";
  // Six lines of record 50, one each for notes 141 and 142 and four for note 140, and then the two
  // of record 53. Writing each note's 53 straight after its 50 would break this run.
  EXPECT_NE(tipos.find("50 50 50 50 50 50 53 53 54"), std::string::npos) << tipos;
  std::vector<std::string> numeros53;
  for (const auto& r : DoTipo(linhas, "53")) numeros53.push_back(r[7]);
  // By date and not by key: note 141 of the 8th comes ahead of 140 of the 9th.
  EXPECT_EQ(numeros53, (std::vector<std::string>{"000161", "000160"}));
  linhas.erase(std::remove_if(linhas.begin(), linhas.end(),
                              [](const std::string& l) {
                                // Leaves only note 140's lines for the checks below. The numbers
                                // are looked for in the whole line, so amounts added to note 140
                                // must not happen to contain these digits.
                                return l.find("000161") != std::string::npos || l.find("000162") != std::string::npos;
                              }),
               linhas.end());
  using V = std::vector<std::string>;
  std::vector<V> r50;
  // CFOP, total, ICMS base, ICMS, others, rate.
  for (const V& r : DoTipo(linhas, "50")) r50.push_back({r[8], r[10], r[11], r[12], r[14], r[15]});
  // "510 " and "510" add up to 2 + 1 with 0.50 of freight, 3.50. The items without a rate, 4 + 16,
  // stand apart from the one at rate 0, and before it, although both print 0000. The codes sort as
  // text, 510, 5102, 540, and are zero-filled only when written.
  EXPECT_EQ(r50,
            (std::vector<V>{{"0510", "0000000000350", "0000000000300", "0000000000054", "0000000000050", "1800"},
                            {"5102", "0000000002000", "0000000002000", "0000000000000", "0000000000000", "0000"},
                            {"5102", "0000000000800", "0000000000800", "0000000000000", "0000000000000", "0000"},
                            {"0540", "0000000003610", "0000000000000", "0000000000000", "0000000000100", "0000"}}));
  std::vector<V> r53;
  // CFOP, ST base, ST, expenses.
  for (const V& r : DoTipo(linhas, "53")) r53.push_back({r[8], r[10], r[11], r[12]});
  // Items 1 and 5 together: an ST base of 10 + 20, tax of 1.70 + 3.40 and freight of 1.
  EXPECT_EQ(r53, (std::vector<V>{{"0540", "0000000003000", "0000000000510", "0000000000100"}}));
}

TEST_F(Sintegra, ThePrintersRateCodeIsReadInAnyStoredFormAndWrittenInEachFilesForm) {
  const struct {
    const char* codigo;
    const char* umaForma;
    const char* situacao;
  } casos[] = {{"T1800", "T1800", "1800"},
               {"18.00", "T1800", "1800"},
               {"1800", "T1800", "1800"},
               {"01T1800", "T1800", "1800"},
               {"7,5", "T0750", "0750"},
               {"F1", "F", "F"},
               {"FF", "F", "F"},
               {"I", "I", "I"},
               {"n1", "N", "N"},
               {"01S0500", "S0500", "0500"},
               {"Can-T", "", ""},
               {"DT", "", ""},
               {"", "", ""}};
  // AliquotaEcf brings the stored forms to one: the totaliser's number in front is dropped and a
  // percentage becomes four digits, so "7,5" gives T0750. SituacaoSintegra gives the same without
  // the letter T or S. Cancellations and discounts are not rates and give an empty text in both.
  for (const auto& c : casos) {
    EXPECT_EQ(efd::AliquotaEcf(c.codigo), c.umaForma) << c.codigo;
    EXPECT_EQ(efd::SituacaoSintegra(c.codigo), c.situacao) << c.codigo;
  }
  // The same day stored in either form gives the same SINTEGRA lines and the same EFD items under each totaliser,
  // those of "F", "I" and "N" among them.
  Exec("INSERT INTO ecf (idEcf, modelo, numFabricacao, numECF) VALUES (1, 'X', 'BE0001', '1')");
  Exec("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, cro, crz, coo, gt, gtInicial) VALUES "
       "(10, 1, 'BE0001', '2024-01-03', 1, 20, 303, 1150, 1000)");
  // These codes carry their number, 01T1800, F1 and I1, while the items below are first stored as
  // T1800, F and I. The two must still be matched.
  Exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (10, '01T1800', 100), (10, 'F1', 20),"
       " (10, 'I1', 5)");
  Cupom(40, "BE0001", "E", "2024-01-03", 301);
  CupomItem(40, 1, 12, "T1800", "N", "1, 100, 100, 18");
  CupomItem(40, 2, 15, "F", "N", "2, 20, 0, 0");
  CupomItem(40, 3, 21, "I", "N", "1, 5, 0, 0");
  // CupomItem leaves the unit price out; this derives one that agrees with the item's total, such
  // as 20 / 2 = 10 for item 2.
  Exec("UPDATE itens SET valUn = subTotal / qtde");
  // Builds block C afresh at each call, from the database as it is at that moment, and keeps the
  // C420 lines with the C425 lines under them.
  auto efdItens = [&] {
    efd::TBlocoC b(&Conn());
    b.DataInicio = EncodeDate(2024, 1, 1);
    b.DataFim = EncodeDate(2024, 1, 31);
    b.Perffil = "B";
    b.GetStrings();
    std::vector<std::string> r;
    for (const std::string& l : b.Linhas())
      if (l.rfind("|C42", 0) == 0) r.push_back(l);
    return r;
  };
  // Both results for the first form are kept, to be compared after the codes are rewritten.
  const std::vector<std::string> sintegra = Gerar(), efd = efdItens();
  // The code of C420 is the totaliser's, as the reduction holds it, and not the item's. The 1
  // after the value is the number in front of T1800; F1 and I1 leave that field empty.
  EXPECT_EQ(efd, (std::vector<std::string>{"|C420|01T1800|100,00|1||", "|C425|12|1,000|KG|100,00|0,00|0,00|",
                                           "|C420|F1|20,00|||", "|C425|15|2,000|UN|20,00|0,00|0,00|",
                                           "|C420|I1|5,00|||", "|C425|21|1,000|LT|5,00|0,00|0,00|"}));
  std::vector<std::string> situacoes;
  for (const auto& r : DoTipo(sintegra, "60D")) situacoes.push_back(r[8]);
  EXPECT_EQ(situacoes, (std::vector<std::string>{"1800", "F   ", "I   "}));
  // Only the items change form; the reduction's totalisers stay as they were. 18.00 must lead to
  // the same line as T1800, and F1 to the same as F.
  Exec("UPDATE itens SET codAliquota = CASE idItem WHEN 1 THEN '18.00' WHEN 2 THEN 'F1' ELSE 'I1' END");
  // The whole file is compared, not just record 60D, so a change of form may not show in any other
  // record either.
  EXPECT_EQ(Gerar(), sintegra);
  EXPECT_EQ(efdItens(), efd);
}

}  // namespace
