// The issue wizard's look-ups: the person, carrier, city and AIDF lists run as the lookup-list dialog runs them,
// taking a row into the movement, the direct look-ups by id and document, and a company customer registered
// from the CNPJ query's answer.
#include "assistente_nfe_fixture.h"
#include "emission/assistente_nfe_blo.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace {

using namespace assistentetest;

// Adds three customers and one carrier to the base fixture. The look-up tests run a list's query
// or call the BLO directly by id or document, then read the movement with Mov. Their data overlaps
// on purpose, so that finding the right row depends on the filters and not on a value being
// unique.
class AssistenteNFeConsultasTest : public TAssistenteTeste {
 protected:
  void SetUp() override {
    TAssistenteTeste::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // inserts below would run on a fixture that was not fully set up.
    if (HasFatalFailure()) return;
    Pessoa(20, {{"razaoSocial", Variant("BETA COMERCIO LTDA")},
                {"nomeFantasia", Variant("BETA")},
                {"cpfCnpj", Variant("11222333000181")},
                {"rgIe", Variant("110042490114")},
                {"bairro", Variant("CENTRO")},
                {"logradouro", Variant("RUA UM")},
                {"numero", Variant("10")},
                {"complemento", Variant("SALA 2")},
                {"cep", Variant("01001000")},
                {"tel", Variant("1133334444")},
                {"email", Variant("beta@exemplo.com.br")}});
    // Type F with an RG in the same column where a company keeps its state registration, for the
    // check that the RG is not passed on as one.
    Pessoa(21, {{"razaoSocial", Variant("ALFA PESSOA")},
                {"tipo", Variant("F")},
                {"cpfCnpj", Variant("52998224725")},
                {"rgIe", Variant("12345678")}});
    // The one customer here that is given a city of its own, 9100002 in RJ; taking it after an SP
    // recipient is what changes the destination state.
    Pessoa(22, {{"razaoSocial", Variant("GAMA RIO")},
                {"cpfCnpj", Variant("11444777000161")},
                {"codCidade", Variant("9100002")}});
    // Has the same CNPJ as customer 22 but is marked as a carrier and not as a customer, so a
    // search by document must also look at the role to return the right one.
    Pessoa(30, {{"razaoSocial", Variant("TRANSPORTES DELTA")},
                {"tpCliente", Variant("N")},
                {"tpTransportador", Variant("S")},
                {"cpfCnpj", Variant("11444777000161")},
                {"rgIe", Variant("110042490114")},
                {"bairro", Variant("PORTO")},
                {"logradouro", Variant("AV MAR")},
                {"numero", Variant("500")},
                {"placaVeiculo", Variant("ABC1D23")},
                {"ufVeiculo", Variant("SP")},
                {"rntc", Variant("12345678")}});
  }
  std::vector<std::string> Colunas(db::TQueryDataSet& ds) {
    std::vector<std::string> nomes;
    for (const auto& f : ds.Fields()) nomes.push_back(f->FieldName());
    return nomes;
  }
  // Joins one column over the rows in the order the query gives them, so a single comparison
  // checks both which rows were found and how they are sorted. Rows are numbered from 1, and an
  // empty result gives an empty text.
  std::string Coluna(db::TQueryDataSet& ds, const std::string& campo) {
    std::string s;
    for (int recNo = 1; recNo <= ds.RecordCount(); ++recNo)
      s += Concat(recNo > 1 ? "," : "", ds.RowValue(recNo, ds.FieldIndex(campo)).AsString());
    return s;
  }
};

TEST_F(AssistenteNFeConsultasTest, ThePersonListShowsCustomersByName) {
  EXPECT_EQ(TAssistenteNFeBlo::ListaPessoas("S").Titulo, "Lista auxiliar de Clientes");
  EXPECT_EQ(TAssistenteNFeBlo::ListaPessoas("E").Titulo, "Lista auxiliar de Fornecedores");
  // No direction chosen yet: still the customers.
  const nfe::TListaAuxiliarNFe lista = TAssistenteNFeBlo::ListaPessoas("");
  EXPECT_EQ(lista.Titulo, "Lista auxiliar de Fornecedores");
  // codPais is hidden from the user but remains a column of the query, as the column check below
  // shows, so it can still be read from the chosen row.
  EXPECT_EQ(lista.Ocultos, std::vector<std::string>{"codPais"});
  auto todas = Lista(lista, "");
  EXPECT_EQ(Colunas(*todas),
            (std::vector<std::string>{"ID", "Tipo", "Razão Social", "Nome Fantasia", "CPF / CNPJ", "RG / IE", "UF",
                                      "Cidade", "Cod. Cidade", "Bairro", "Logradouro", "Número", "Complemento", "cep",
                                      "Telefone", "e-mail", "codPais"}));
  // By name, the schema's own consumer (0) among them; the carrier is no customer.
  EXPECT_EQ(Coluna(*todas, "ID"), "21,20,0,22");
  EXPECT_EQ(Coluna(*Lista(lista, "RIO"), "ID"), "22");
  EXPECT_EQ(Coluna(*Lista(lista, "beta@"), "ID"), "20");
  // The text is searched anywhere inside several columns: 20 matches by its telephone 1133334444
  // and 22 by its CNPJ 11444777000161.
  EXPECT_EQ(Coluna(*Lista(lista, "444"), "ID"), "20,22");  // telephone and CNPJ
}

TEST_F(AssistenteNFeConsultasTest, TakingACustomerFillsTheRecipient) {
  // With no previous uf there is no state to compare with, so taking the customer must not count
  // as a change of destination.
  Movimento({{"uf", Variant()}});
  TAssistenteNFeBlo& blo = Blo();
  // The id is typed by the user, so a text, a negative number and the id of someone who is no
  // customer give an empty result instead of a recipient, while blanks around a valid id are
  // accepted.
  EXPECT_FALSE(blo.DestinatarioPorId("BETA", 10).has_value());
  EXPECT_FALSE(blo.DestinatarioPorId("-20", 10).has_value());
  EXPECT_FALSE(blo.DestinatarioPorId("30", 10).has_value());  // a carrier only
  const std::optional<nfe::TDestinatarioTomado> r = blo.DestinatarioPorId(" 20 ", 10);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Pais, "BRASIL");
  EXPECT_FALSE(r->ItensRecalculados);  // no UF before
  const struct {
    const char* campo;
    const char* valor;
  } esperados[] = {{"idPessoa", "20"},
                   {"nomePessoa", "BETA COMERCIO LTDA"},
                   {"cpfCnpj", "11222333000181"},
                   {"codcidade", "9100001"},
                   {"codPais", "1058"},
                   {"uf", "SP"},
                   {"cidade", "CIDADE TESTE SP"},
                   {"bairro", "CENTRO"},
                   {"logradouro", "RUA UM"},
                   {"numero", "10"},
                   {"complemento", "SALA 2"},
                   {"cep", "01001000"},
                   {"telefone", "1133334444"},
                   {"emial", "beta@exemplo.com.br"},
                   {"rgIe", "110042490114"}};
  for (const auto& e : esperados) EXPECT_EQ(Mov(e.campo), e.valor) << e.campo;

  // A person's RG is no state registration: rgIe stays empty.
  ASSERT_TRUE(blo.DestinatarioPorId("21", 10).has_value());
  EXPECT_EQ(Mov("nomePessoa"), "ALFA PESSOA");
  // Customer 20 had filled this field just before, so an empty value also shows that taking a new
  // recipient clears what the former one left.
  EXPECT_EQ(Mov("rgIe"), "");
}

TEST_F(AssistenteNFeConsultasTest, ARecipientInAnotherStateReDerivesTheItemsCfop) {
  Movimento({{"uf", Variant("SP")}, {"idNatOp", Variant(int32_t{10})}});
  Item(1);
  Item(2);
  TAssistenteNFeBlo& blo = Blo();
  // Customer 20 is in SP like the movement, so the items keep their taxes; the recalculation
  // depends on the state changing, not on the person changing.
  const nfe::TDestinatarioTomado mesmo = *blo.DestinatarioPorId("20", 10);
  EXPECT_FALSE(mesmo.ItensRecalculados);
  // From SP to RJ the destination is another state, so nature 10 now gives 6102 instead of 5102
  // for both items.
  const nfe::TDestinatarioTomado outro = *blo.DestinatarioPorId("22", 10);
  EXPECT_TRUE(outro.ItensRecalculados);
  EXPECT_EQ(Mov("uf"), "RJ");
  dm_->zqMovimentacao.Post();
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(codCfop ORDER BY idItem) FROM itens"), "6102,6102");
}

TEST_F(AssistenteNFeConsultasTest, EnterOnTheRecipientsCnpj) {
  int consultas = 0;
  TReturnCustom<nfe::TDadosCnpj> resposta;
  // Stands in for the CNPJ query. It captures the answer by reference, so each step below sets up
  // resposta before the call, and the counter proves when the query was not used at all.
  auto consultar = [&](const std::string& cnpj) {
    ++consultas;
    EXPECT_EQ(cnpj, "11555666000122");
    return resposta;
  };
  Movimento();
  TAssistenteNFeBlo& blo = Blo();

  // Eleven digits are a CPF: a registered one is taken, an unregistered valid one is no error, and neither is
  // asked of the CNPJ look-up.
  EXPECT_EQ(blo.DestinatarioPorCnpj("52998224725", consultar, 10), nfe::TResultadoCnpj::Localizado);
  EXPECT_EQ(blo.DestinatarioPorCnpj("12345678909", consultar, 10), nfe::TResultadoCnpj::CpfNaoCadastrado);
  EXPECT_TRUE(Caixas().empty());
  // The same CPF with its last check digit changed from 5 to 0. With eleven digits it is judged as
  // a CPF; the ten digits in the next call are not, and get the CNPJ message.
  EXPECT_EQ(blo.DestinatarioPorCnpj("52998224720", consultar, 10), nfe::TResultadoCnpj::CnpjInvalido);
  EXPECT_EQ(blo.DestinatarioPorCnpj("5299822472", consultar, 10), nfe::TResultadoCnpj::CnpjInvalido);
  ASSERT_EQ(Caixas().size(), 2u);
  EXPECT_EQ(Caixas()[0].Texto, "O valor informado não é um CPF válido.");
  EXPECT_EQ(Caixas()[1].Texto, "O valor informado não é um CNPJ válido.");
  EXPECT_EQ(Caixas()[1].Titulo, nfe::kTituloAssistenteNFe);
  EXPECT_EQ(Caixas()[1].Flags, MB_ICONINFORMATION);

  // A CNPJ that is already registered is taken from the database, so the counter must still be 0
  // afterwards.
  EXPECT_EQ(blo.DestinatarioPorCnpj("11222333000181", consultar, 10), nfe::TResultadoCnpj::Localizado);
  EXPECT_EQ(consultas, 0);
  EXPECT_EQ(Mov("idPessoa"), "20");

  // The timeout text is replaced by a general message for the user, while any other message from
  // the query is shown as it came.
  const struct {
    std::string mensagem, mostrada;
  } falhas[] = {{nfe::kTempoEsgotadoConsultaCnpj, "Não foi possível realizar a consulta do CNPJ"},
                {"CNPJ não encontrado na Receita", "CNPJ não encontrado na Receita"}};
  for (const auto& f : falhas) {
    dialogos_.Clear();
    // HasError is not set in this loop: a cleared answer already counts as a failure, which is why
    // the successful case further down has to set it to false.
    resposta.Clear();
    resposta.Mensage = f.mensagem;
    EXPECT_EQ(blo.DestinatarioPorCnpj("11555666000122", consultar, 10), nfe::TResultadoCnpj::ConsultaFalhou);
    ASSERT_EQ(Caixas().size(), 1u);
    EXPECT_EQ(Caixas()[0].Texto, f.mostrada);
    EXPECT_EQ(Caixas()[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Mov("idPessoa"), "20");  // the recipient stays as it was
  }
  // A failed query must not leave a half-filled customer behind.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11555666000122'"), "0");

  dialogos_.Clear();
  resposta.Clear();
  resposta.HasError = false;
  nfe::TDadosCnpj& d = resposta.Value;
  d.Cnpj = "11555666000122";
  // This name has 58 characters and is stored with 45, cut in the middle of a word; the movement
  // and the customer's row both get the shortened form.
  d.RazaoSocial = "EPSILON INDUSTRIA E COMERCIO DE PRODUTOS ALIMENTICIOS LTDA";
  d.NomeFantasia = "EPSILON";
  // Telephone and CEP arrive with punctuation and are stored as digits only: 1133335555 and
  // 01002000.
  d.Telefone = "(11) 3333-5555";
  d.Cep = "01.002-000";
  d.CodPais = "1058";
  d.CodCidade = "9100002";
  d.Bairro = "LAPA";
  d.Logradouro = "RUA DOIS";
  d.Numero = "200";
  d.Complemento = "BLOCO B";
  d.Email = "contato@epsilon.com.br";
  EXPECT_EQ(blo.DestinatarioPorCnpj("11555666000122", consultar, 10), nfe::TResultadoCnpj::Cadastrado);
  // Two failed queries in the loop and this one.
  EXPECT_EQ(consultas, 3);
  EXPECT_TRUE(Caixas().empty());
  EXPECT_EQ(Mov("nomePessoa"), "EPSILON INDUSTRIA E COMERCIO DE PRODUTOS ALIM");
  EXPECT_EQ(Mov("uf"), "RJ");
  // Registered and committed before the movement is saved.
  dm_->zqMovimentacao.Cancel();
  // Both connections are rolled back, so the row can only be found below if the registration was
  // committed apart from the movement.
  dm_->FDConnection.Rollback();
  Conn().Rollback();
  db::TQuery q(Conn(),
               "SELECT CONCAT_WS('|', tipo, tpCliente, razaoSocial, nomeFantasia, tel, cep, codPais, codCidade, bairro,"
               " logradouro, numero, complemento, email) FROM pessoas WHERE cpfCnpj = '11555666000122'");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field(0).AsString(),
            "J|S|EPSILON INDUSTRIA E COMERCIO DE PRODUTOS ALIM|EPSILON|1133335555|01002000|1058|9100002|LAPA|RUA DOIS|"
            "200|BLOCO B|contato@epsilon.com.br");
}

TEST_F(AssistenteNFeConsultasTest, ACompanyWhoseCityTheQueryCouldNotPlaceIsRegisteredWithoutOne) {
  Movimento();
  TReturnCustom<nfe::TDadosCnpj> resposta;
  resposta.HasError = false;
  // Only the CNPJ, name and country are given. The empty city code must not stop the registration.
  resposta.Value.Cnpj = "11555666000122";
  resposta.Value.RazaoSocial = "ZETA LTDA";
  resposta.Value.CodPais = "1058";
  EXPECT_EQ(Blo().DestinatarioPorCnpj(
                "11555666000122", [&](const std::string&) { return resposta; }, 10),
            nfe::TResultadoCnpj::Cadastrado);
  EXPECT_TRUE(Caixas().empty());
  EXPECT_EQ(Mov("nomePessoa"), "ZETA LTDA");
  EXPECT_EQ(Mov("codcidade"), "");
  dm_->zqMovimentacao.Cancel();
  // The "-" proves that the city was stored as NULL and not as an empty string.
  EXPECT_EQ(Valor("SELECT COALESCE(codCidade, '-') FROM pessoas WHERE cpfCnpj = '11555666000122'"), "-");
}

TEST_F(AssistenteNFeConsultasTest, TheCarrierByListIdAndDocument) {
  const nfe::TListaAuxiliarNFe lista = TAssistenteNFeBlo::ListaTransportadores();
  EXPECT_EQ(lista.Titulo, "Lista auxiliar de Transportadores");
  auto linhas = Lista(lista, "DELTA");
  EXPECT_EQ(Colunas(*linhas),
            (std::vector<std::string>{"ID", "Razão Social", "CPF / CNPJ", "RG / IE", "UF", "Cidade", "Bairro",
                                      "Logradouro", "Número", "Placa", "UF Veic.", "RNTC"}));
  EXPECT_EQ(Coluna(*linhas, "ID"), "30");
  EXPECT_EQ(Coluna(*Lista(lista, "BETA"), "ID"), "");  // customers are no carriers

  Movimento();
  TAssistenteNFeBlo& blo = Blo();
  // This CNPJ is registered, but to customer 20, who is no carrier, so the search fails with a
  // message.
  EXPECT_FALSE(blo.TransportadorPorDocumento("11222333000181"));
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_EQ(Caixas()[0].Texto, "Transportador não encontrado.");
  EXPECT_EQ(Caixas()[0].Flags, MB_ICONERROR);
  EXPECT_FALSE(blo.TransportadorPorId("20"));
  EXPECT_FALSE(blo.TransportadorPorId("DELTA"));

  // The three ways of choosing a carrier, by document, by id and from a list row, must fill the
  // same fields with the same values.
  for (int modo = 0; modo < 3; ++modo) {
    // Discards what the previous way wrote; otherwise its values would still be there and the next
    // way could pass without filling anything.
    dm_->zqMovimentacao.Cancel();
    if (modo == 0) {
      // Customer 22 has this CNPJ too, and the expected id 30 shows that the carrier is the one
      // chosen.
      EXPECT_TRUE(blo.TransportadorPorDocumento("11444777000161"));
    } else if (modo == 1) {
      EXPECT_TRUE(blo.TransportadorPorId("30"));
    } else {
      // The row is taken from the list's current position, so the cursor has to stand on it first.
      linhas->First();
      blo.TomarTransportador(*linhas);
    }
    const struct {
      const char* campo;
      // The address is one text made of street, district and number, in this order and parted by
      // blanks: "AV MAR PORTO 500".
      const char* valor;
    } esperados[] = {{"IdTransportador", "30"},
                     {"nomeTransportador", "TRANSPORTES DELTA"},
                     {"cpfCnpjTransportador", "11444777000161"},
                     {"rgIeTransportador", "110042490114"},
                     {"UfTransp", "SP"},
                     {"cidadeTransp", "CIDADE TESTE SP"},
                     {"enderecoTransp", "AV MAR PORTO 500"},
                     {"placaVeicTransp", "ABC1D23"},
                     {"ufVeicTrans", "SP"},
                     {"RNTC", "12345678"}};
    for (const auto& e : esperados) EXPECT_EQ(Mov(e.campo), e.valor) << modo << " " << e.campo;
  }
}

TEST_F(AssistenteNFeConsultasTest, CityListsSetTheRecipientOrTheCarrierCity) {
  const nfe::TListaAuxiliarNFe lista = TAssistenteNFeBlo::ListaCidades();
  EXPECT_EQ(lista.Titulo, "Lista auxiliar de Cidades");
  auto linhas = Lista(lista, "CIDADE TESTE");
  EXPECT_EQ(Colunas(*linhas), (std::vector<std::string>{"UF", "Cidade", "Cod. Cidade"}));
  EXPECT_EQ(Coluna(*linhas, "Cod. Cidade"), "9100002,9100001");  // by UF, then city
  Movimento();
  TAssistenteNFeBlo& blo = Blo();
  linhas->First();
  // Returns the country's name for display, while the code, uf and city go straight into the
  // movement.
  EXPECT_EQ(blo.TomarCidadeDestinatario(*linhas), "BRASIL");
  EXPECT_EQ(Mov("codcidade") + " " + Mov("uf") + " " + Mov("cidade"), "9100002 RJ CIDADE TESTE RJ");
  blo.TomarCidadeTransportador(*linhas);
  EXPECT_EQ(Mov("UfTransp") + " " + Mov("cidadeTransp"), "RJ CIDADE TESTE RJ");
  // The list is searched by city code as well. This row stands for a place abroad: the uf becomes
  // EX and no country name is returned, since the city does not tell which country it is.
  auto exterior = Lista(lista, "9999999");
  ASSERT_EQ(exterior->RecordCount(), 1);
  EXPECT_EQ(blo.TomarCidadeDestinatario(*exterior), "");
  EXPECT_EQ(Mov("uf"), "EX");
}

TEST_F(AssistenteNFeConsultasTest, TheAidfListTakesOnlyNfeKinds) {
  // Its number range and dates leave it usable, so its kind is the one reason for it to be absent
  // from the list.
  Inserir("aidfs", {{"idAidf", Variant(int32_t{7})},
                    {"especie", Variant("NF1")},
                    {"serie", Variant("1")},
                    {"aidf", Variant("NF1")},
                    {"numInicial", Variant(int32_t{1})},
                    {"numFinal", Variant(int32_t{9})},
                    {"dtInicio", Variant("2000-01-01")},
                    {"dtFim", Variant("2099-12-31")}});
  const nfe::TListaAuxiliarNFe lista = TAssistenteNFeBlo::ListaAidfs();
  EXPECT_EQ(lista.Titulo, "Lista auxiliar de AIDFs");
  auto linhas = Lista(lista, "");
  EXPECT_EQ(Colunas(*linhas), (std::vector<std::string>{"Id. AIDF", "Espécie", "Série", "AIDF"}));
  // AIDF 4 is offered here although the automatic pick passes over series 1 as full: the list
  // filters by kind and leaves the choice to the user.
  EXPECT_EQ(Coluna(*linhas, "Id. AIDF"), "4,3,6");  // by series; NFCe and NF1 are other kinds

  // The id and the kind are taken in every case, but series and AIDF text only for an own
  // document; otherwise the typed "9" and "X" stay. Habilitar follows direction and note type, as
  // it does when the nature is left.
  const struct {
    std::string direcao, tpNota;
    bool docProprio;
    std::string serieAidf;
    std::optional<bool> habilitar;
  } casos[] = {
      {"S", "NFe", true, "2 NFE2", std::nullopt},
      {"S", "NFe", false, "9 X", std::nullopt},
      {"E", "NFe", true, "2 NFE2", false},
      {"E", "NF1", false, "9 X", true},
  };
  for (const auto& c : casos) {
    TipoListaMovimentacao = c.direcao;
    Movimento({{"tpNota", Variant(c.tpNota)}, {"serie", Variant("9")}, {"aidf", Variant("X")}});
    TAssistenteNFeBlo& blo = Blo();
    // The filter narrows the list to one row, AIDF 3, so the result does not depend on where the
    // cursor stands in a longer list.
    auto escolhida = Lista(lista, "NFE2");
    ASSERT_EQ(escolhida->RecordCount(), 1);
    const nfe::TControlesAidf r = blo.TomarAidf(*escolhida, c.docProprio);
    EXPECT_EQ(Mov("idAidf") + " " + Mov("especie"), "3 NFe");
    EXPECT_EQ(Mov("serie") + " " + Mov("aidf"), c.serieAidf);
    EXPECT_TRUE(r.VoltarSituacao);
    EXPECT_EQ(r.Habilitar, c.habilitar) << c.direcao << " " << c.tpNota;
    dm_->zqMovimentacao.Cancel();
  }
}

}  // namespace
