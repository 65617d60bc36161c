// The service writers on the whole schema: entries (ESI, IES) and exits (DSS, ITS).
#include <gtest/gtest.h>

#include <algorithm>

#include "accounting/registros_familias.h"
#include "accounting_fixture.h"

namespace fortestest {
namespace {

// Person 10 lives in Fortaleza, 11 has no city; product 30 has a name of 45 characters.
class FortesServicos : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before going on to use the database.
    if (HasFatalFailure()) return;
    DadosEmpresa.TributacaoIss = 2;
    // IGNORE lets the insert pass when the city is already in the table.
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, codCidade) VALUES "
        "(10, 'J', 'Oficina', '11222333000181', '2304400'), (11, 'F', 'Cliente', '12345678909', NULL)");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (9, 'SERVICOS', 'S', '09')");
    Exec(
        "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, idNatReceitaPIS, idNatReceitaCOFINS) VALUES "
        "(30, 'MANUTENCAO PREVENTIVA DE EQUIPAMENTOS INDUSTR', 9, 'UN', 101, 102)");
  }

  // The number of the document is its id, and both dates are the same. The tax amounts run from 1
  // to 10 in column order and vSus is 11, so a writer that swaps two columns shows up in the
  // expected lines.
  void Servico(int id, const char* modo, const char* data, const char* cancelado, const char* total = "100",
               int pessoa = 10) {
    Exec(
        "INSERT INTO servicos (idServico, idPessoa, modoServ, dtEmissao, dtPrestacao, especie, serie, chaveNFe, "
        "fContinuo, numero, cancelado, vTotal, codServio, vRecTribCofins, vRecTribPis, vRecTribCsl, vRecTribIrpj, "
        "vCofinsRetFonte, vPisRetFonte, vCslRetFonte, vIrpjRetFonte, vInssRetFonte, vIrrfRetFonte, AMIDF, obs, "
        "vSus) VALUES (" +
        std::to_string(id) + ", " + std::to_string(pessoa) + ", '" + modo + "', '" + data + "', '" + data +
        "', 'NS', '1', '', 'N', '" + std::to_string(id) + "', '" + cancelado + "', " + total +
        ", '07', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, '202403', 'obs.', 11)");
  }
  // The quantity is 1 and valor is also the subtotal and the base of both PIS and COFINS, so one
  // number identifies the item in every field derived from it.
  void Item(int servico, int item, const char* valor, const char* pis = "01", const char* cofins = "01") {
    Exec(
        "INSERT INTO servicos_itens (idServico, idItem, idProduto, valUn, qtde, vSubTotal, codigoISS, atividade, "
        "aliquotaISS, cstPIS, bcPIS, cstCOFINS, bcCOFINS) VALUES (" +
        std::to_string(servico) + ", " + std::to_string(item) + ", 30, " + valor + ", 1, " + valor +
        ", '0107', '0107', 5, '" + pis + "', " + valor + ", '" + cofins + "', " + valor + ")");
  }
  // The period is fixed to Inicio() and Fim(), so documents meant to fall outside it need a date
  // beyond those, such as those of April.
  template <class T>
  std::unique_ptr<T> Gerar() {
    auto w = std::make_unique<T>(Conn());
    w->DtInicio = Inicio();
    w->DtFim = Fim();
    w->Estabelecimento = '1';
    w->Gerar();
    ConferirCampos(w->Linhas());
    EXPECT_TRUE(w->GetStrErros().empty());
    return w;
  }
  // Record code and document number (ESI field 7, DSS field 5) or item value of every line.
  static std::vector<std::string> Ordem(const fortes::TLinhas& linhas, int campoNumero, int campoItem) {
    std::vector<std::string> r;
    for (const std::string& l : linhas) {
      const auto f = Campos(l);
      // Field 0 is the record code, so a field number is also its index. Documents and items keep
      // their identifying field in different places, hence the two parameters.
      const bool documento = f[0] == "ESI" || f[0] == "DSS";
      r.push_back(f[0] + " " + f[static_cast<size_t>(documento ? campoNumero : campoItem)]);
    }
    return r;
  }
};

// Documents 601 and 602 share a date and follow their keys; the items of 601 are inserted as 2, 1
// and must come out as 1, 2. Documents without items (602, 607) still get their ESI line. Only a
// capital "S" cancels: the empty mark of 603 and the "s" of 607 keep them in.
TEST_F(FortesServicos, EntriesInDateAndKeyOrderEachWithItsItems) {
  Servico(601, "E", "2024-03-10", "N", "1500");
  Item(601, 2, "1000.00");
  Item(601, 1, "500.00");
  Servico(602, "E", "2024-03-10", "N");
  Servico(603, "E", "2024-03-05", "");
  Item(603, 1, "100.00");
  Servico(604, "S", "2024-03-10", "N");
  Item(604, 1, "100.00");
  Servico(605, "E", "2024-04-02", "N");
  Item(605, 1, "100.00");
  Servico(606, "E", "2024-03-12", "S");
  Item(606, 1, "100.00");
  Servico(607, "E", "2024-03-12", "s");

  const auto esi = Gerar<fortes::TESI>();
  EXPECT_EQ(Ordem(esi->Linhas(), 7, 1), (std::vector<std::string>{"ESI 603", "IES 100.00", "ESI 601", "IES 500.00",
                                                                  "IES 1000.00", "ESI 602", "ESI 607"}))
      << "exit, later and cancelled documents are left out";
  const auto f = Campos(esi->Linhas()[2]);
  const std::vector<std::string> esperado = {"ESI",  "1",       "10",       "20240310", "S",    "NS",   "N",
                                             "601",  "1500.00", "20240310", "07",       "5.00", "6.00", "7.00",
                                             "8.00", "9.00",    "NS",       "N",        "obs",  "",     "1500.00",
                                             "",     "",        "",         "",         "0",    "",     ""};
  EXPECT_EQ(f, esperado);
  EXPECT_EQ(Campos(esi->Linhas()[3]),
            (std::vector<std::string>{"IES", "500.00", "N", "2", "500.00", "5.00", "", "", "01", "500.00", "", "",
                                      "",    "",       "",  "",  "",       "",     "", "", "",   "",       "", "",
                                      "",    "",       "",  "",  "",       "",     "", "", "",   "",       ""}));
}

// Unlike the entries, a cancelled exit such as 701 keeps both its document line and its item
// lines; only the entry 705 is left out. The positions used further down (0, 2, 6 for documents,
// 1, 3, 4, 5, 8 for items) come from the order checked first.
TEST_F(FortesServicos, ExitsKeepCancelledDocumentsWithTheirValuesEmpty) {
  Servico(701, "S", "2024-03-10", "S", "1500");
  Item(701, 1, "1500.00", "06", "06");
  Servico(702, "S", "2024-03-11", "N", "1500");
  Item(702, 1, "1500.00", "06", "04");
  Item(702, 2, "20.00", "01", "01");
  Item(702, 3, "30.00", "49", "49");
  Servico(703, "S", "2024-03-12", "s");
  Servico(704, "S", "2024-03-13", "", "100", 11);
  Item(704, 1, "100.00");
  Servico(705, "E", "2024-03-13", "N");

  const auto dss = Gerar<fortes::TDSS>();
  EXPECT_EQ(Ordem(dss->Linhas(), 5, 3),
            (std::vector<std::string>{"DSS 701", "ITS 1500.00", "DSS 702", "ITS 1500.00", "ITS 20.00", "ITS 30.00",
                                      "DSS 703", "DSS 704", "ITS 100.00"}));
  const auto cancelado = Campos(dss->Linhas()[0]);
  const auto valido = Campos(dss->Linhas()[2]);
  // Fields that a cancelled document still fills. They include 26, 29 and 32, which hold AMIDF,
  // the note and the 11.00 of vSus, although the total and the other amounts go.
  const std::vector<int> sempre = {1, 2, 3, 4, 5, 6, 7, 26, 29, 31, 32, 37};
  // Checks both ways: a listed field must be filled and any other must be empty. Field 39 is the
  // last of the line, so a change in the layout means changing this bound and the list.
  for (int i = 1; i <= 39; ++i) {
    SCOPED_TRACE(i);
    const bool informado = std::find(sempre.begin(), sempre.end(), i) != sempre.end();
    EXPECT_EQ(cancelado[static_cast<size_t>(i)].empty(), !informado);
  }
  EXPECT_EQ(cancelado[7], "S");
  // The amounts 1 to 4 of Servico land in fields 12, 13, 14 and 16, and 5 to 10 in fields 20 to
  // 25.
  EXPECT_EQ(valido, (std::vector<std::string>{"DSS",     "1",     "20240311", "NS", "N",    "702",  "702",  "N",
                                              "1500.00", "10",    "N",        "",   "1.00", "2.00", "3.00", "00",
                                              "4.00",    "00",    "00",       "00", "5.00", "6.00", "7.00", "8.00",
                                              "9.00",    "10.00", "202403",   "N",  "1",    "obs",  "",     "20240311",
                                              "11.00",   "",      "",         "",   "",     "0",    "",     ""}));
  // These fields are all empty in the cancelled 701, so finding them filled in 703 shows it was
  // written as a valid document.
  for (size_t i : {8u, 9u, 10u, 12u, 16u, 20u, 27u, 28u})
    EXPECT_FALSE(Campos(dss->Linhas()[6])[i].empty()) << "lower-case s is not cancelled, field " << i;

  // Field 1 is the value without its decimal point, 1500.00 giving 150000, and the name is cut to
  // 30 characters. Codes "06" and "04" come out as 6 and 4, while "01" and "49" leave the code
  // empty but keep the base. The item of cancelled 701 loses codes and bases alike, and person 11,
  // with no city, leaves state and city empty.
  const struct {
    size_t linha;
    std::vector<std::string> campos;  // fields 1 and 6 to 13
  } itens[] = {
      {1, {"150000", "CE", "FORTALEZA", "MANUTENCAO PREVENTIVA DE EQUIP", "30", "", "", "", ""}},
      {3, {"150000", "CE", "FORTALEZA", "MANUTENCAO PREVENTIVA DE EQUIP", "30", "6", "1500.00", "4", "1500.00"}},
      {4, {"2000", "CE", "FORTALEZA", "MANUTENCAO PREVENTIVA DE EQUIP", "30", "", "20.00", "", "20.00"}},
      {5, {"3000", "CE", "FORTALEZA", "MANUTENCAO PREVENTIVA DE EQUIP", "30", "", "30.00", "", "30.00"}},
      {8, {"10000", "", "", "MANUTENCAO PREVENTIVA DE EQUIP", "30", "", "100.00", "", "100.00"}},
  };
  for (const auto& c : itens) {
    SCOPED_TRACE(c.linha);
    const auto f = Campos(dss->Linhas()[c.linha]);
    EXPECT_EQ((std::vector<std::string>{f[1], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13]}), c.campos);
    // The same in every item, the cancelled one included; 101 and 102 are the product's
    // idNatReceitaPIS and idNatReceitaCOFINS, written whatever the tax code is.
    EXPECT_EQ((std::vector<std::string>{f[2], f[4], f[5], f[15], f[16]}),
              (std::vector<std::string>{"0107", "5.00", "2", "101", "102"}));
  }
}

}  // namespace
}  // namespace fortestest
