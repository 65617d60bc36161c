/*
 * Builds the in-memory definitions of ten tables, each function returning a fresh object that its
 * caller owns. Rows point at one another by plain integer columns with no foreign key, so the
 * tables can be created in any order, and deleting a parent row leaves its children in place. The
 * links run from totalizadores to reducoes to ecf, and from abastecimentos and encerrantes through
 * bicos to bombas and to the tanks. Indexes follow those links, often with the date as the second
 * column.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

// The fiscal printers' reductions and the fuel station's pumps, nozzles and readings. The EFD, the SINTEGRA file
// and the accounting export's fuel book read them; the devices and the station features fill them.

namespace {

// Fifteen digits with four decimals leave eleven before the point. The default is "0", so an
// insert that omits the column stores zero, though an explicit null is still accepted. It also
// serves columns that are not volumes, such as gt and valor, so changing the precision here
// changes those too.
void Volume(TTabela& t, const char* nome) { t.AddCampo(nome, tpDecimal, 15, 4, "0", false, Nulo, false); }

// Keys of other tables' rows: indexed where read, without foreign keys (the tanks are declared elsewhere).
void ChaveInteira(TTabela& t, const char* nome) { t.AddCampo(nome, tpInteger, 0, 0, "", true, Nulo, false); }

}  // namespace

std::unique_ptr<TTabela> DefinirTabelaEcf() {
  auto t = NovaTabela("ecf", 1);
  t->AddCampo("idEcf", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("modelo", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("numFabricacao", tpString, 21, 0, "", false, Nulo, false);
  t->AddCampo("numECF", tpString, 3, 0, "", false, Nulo, false, "Número do caixa");
  AddIndice(*t, "IDX_Ecf1", {"numFabricacao"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaReducoes() {
  // The printer is recorded twice, as idEcf and as numFabricacao, so a reduction can be found by
  // serial number without joining ecf. Keep that column as wide as ecf's, 21 characters, or a
  // longer number would no longer compare equal.
  auto t = NovaTabela("reducoes", 1);
  t->AddCampo("idReducao", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idEcf");
  t->AddCampo("numFabricacao", tpString, 21, 0, "", false, Nulo, false);
  t->AddCampo("dtMovimento", tpDate, 0, 0, "", false, Nulo, false);
  // These are counters rather than keys; they share the helper because they need the same nullable
  // integer column with no default.
  for (const char* contador : {"cro", "crz", "coo"}) ChaveInteira(*t, contador);
  Volume(*t, "gt");
  Volume(*t, "gtInicial");
  AddIndice(*t, "IDX_Reducoes1", {"idEcf", "dtMovimento"});
  AddIndice(*t, "IDX_Reducoes2", {"numFabricacao", "dtMovimento"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaTotalizadores() {
  // One row per totalizer code of a reduction. There is no date here, so a search by period starts
  // from reducoes.dtMovimento and comes in through the idReducao index.
  auto t = NovaTabela("totalizadores", 1);
  t->AddCampo("idTotalizador", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idReducao");
  t->AddCampo("codTotalizador", tpString, 10, 0, "", false, Nulo, false);
  Volume(*t, "valor");
  AddIndice(*t, "IDX_Totalizadores1", {"idReducao"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaTanqueLeitura() {
  auto t = NovaTabela("tanque_leitura", 1);
  t->AddCampo("idTanqueLeitura", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idTanque");
  t->AddCampo("dtLeitura", tpDate, 0, 0, "", false, Nulo, false);
  Volume(*t, "inicioDia");
  Volume(*t, "fimDia");
  AddIndice(*t, "IDX_TanqueLeitura1", {"idTanque", "dtLeitura"});
  // The first index begins with idTanque and so cannot narrow a search by date alone; this one
  // serves a day's readings across the tanks.
  AddIndice(*t, "IDX_TanqueLeitura2", {"dtLeitura"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaBombas() {
  auto t = NovaTabela("bombas", 1);
  t->AddCampo("idBomba", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("fabricante", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("modelo", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("numSerie", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("tipoMedicao", tpString, 1, 0, "", false, Nulo, false, "0: Analógico; 1: Digital");
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaBombasLacres() {
  // Seals are dated rows of their own instead of a column of bombas, so a pump can have several
  // and keep the earlier ones when a new one is applied.
  auto t = NovaTabela("bombas_lacres", 1);
  t->AddCampo("idBombaLacre", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("lacre", tpString, 20, 0, "", false, Nulo, false);
  ChaveInteira(*t, "idBomba");
  ChaveInteira(*t, "idOperador");
  t->AddCampo("descricao", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("dtAplicacao", tpDate, 0, 0, "", false, Nulo, false);
  AddIndice(*t, "IDX_BombasLacres1", {"idBomba", "dtAplicacao"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaBicos() {
  // A nozzle joins one pump to one tank. Fuellings store just the nozzle, so pointing a nozzle at
  // another tank also changes the tank that its past fuellings lead to.
  auto t = NovaTabela("bicos", 1);
  t->AddCampo("idBico", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idBomba");
  ChaveInteira(*t, "idTanque");
  AddIndice(*t, "IDX_Bicos1", {"idBomba"});
  AddIndice(*t, "IDX_Bicos2", {"idTanque"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAbastecimentos() {
  auto t = NovaTabela("abastecimentos", 1);
  t->AddCampo("idAbastecimento", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idBico");
  // Written out because ChaveInteira makes a tpInteger column, while product keys are tpBigInt
  // throughout the schema.
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("dtAbastecimento", tpDate, 0, 0, "", false, Nulo, false);
  Volume(*t, "qtde");
  // A row marked A moved the meter without being a sale, so a sum of qtde meant as sales has to
  // leave it out.
  t->AddCampo("status", tpString, 1, 0, "", false, Nulo, false, "A: Aferição (não é venda)");
  Volume(*t, "encerranteInicial");
  Volume(*t, "encerranteFinal");
  AddIndice(*t, "IDX_Abastecimentos1", {"idBico", "dtAbastecimento"});
  AddIndice(*t, "IDX_Abastecimentos2", {"idProduto", "dtAbastecimento"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaEntradaOperadores() {
  auto t = NovaTabela("entrada_operadores", 1);
  t->AddCampo("idEntradaOperador", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("dtHrEntrada", tpDateTime, 0, 0, "", false, Nulo, false);
  AddIndice(*t, "IDX_EntradaOperadores1", {"dtHrEntrada"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaEncerrantes() {
  // The readings carry no date: the moment comes from entrada_operadores.dtHrEntrada. A search by
  // period goes through that table's date index first and then through IDX_Encerrantes2.
  auto t = NovaTabela("encerrantes", 1);
  t->AddCampo("idEncerrante", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idBico");
  ChaveInteira(*t, "idEntradaOperador");
  Volume(*t, "encerranteInicial");
  Volume(*t, "encerranteFinal");
  AddIndice(*t, "IDX_Encerrantes1", {"idBico"});
  AddIndice(*t, "IDX_Encerrantes2", {"idEntradaOperador"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaDescontinuidadeEncerrante() {
  auto t = NovaTabela("descontinuidade_encerrante", 1);
  t->AddCampo("idDescontinuidade", tpInteger, 0, 0, "", true, AutoInc, true);
  ChaveInteira(*t, "idBico");
  t->AddCampo("dtDescontinuidade", tpDate, 0, 0, "", false, Nulo, false);
  ChaveInteira(*t, "numero");
  t->AddCampo("motivo", tpString, 255, 0, "", false, Nulo, false);
  t->AddCampo("nomeTecnico", tpString, 60, 0, "", false, Nulo, false);
  // Texts, so that the leading zeros of a CNPJ or CPF survive.
  t->AddCampo("CNPJEmpresa", tpString, 14, 0, "", false, Nulo, false);
  // Both widths fit bare digits only: a CPF written with its dots and dash takes 14 characters
  // against the 11 here, and a formatted CNPJ takes 18 against 14.
  t->AddCampo("CPFTecnico", tpString, 11, 0, "", false, Nulo, false);
  AddIndice(*t, "IDX_DescontinuidadeEncerrante1", {"idBico", "dtDescontinuidade"});
  return t;
}
