/*
 * Builds the definition of the movement table, the header row that item lines refer to through
 * idMovimentacao. Columns are declared at their current sizes, and extras are added for databases
 * created with narrower text columns or with a key that lost its auto-increment. Trigger renewal
 * and installation depend on the sincronizar flag, as in the item tables. The finished object
 * passes to the caller, and nothing here runs SQL itself.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

// No foreign key is declared here, so columns such as idVenda, idCompra and idPessoa may hold ids
// that match no row; code that follows them has to cope with that. The links that do exist point
// the other way, from itens to this table.
std::unique_ptr<TTabela> DefinirTabelaMovimentacao(bool sincronizar) {
  auto t = NovaTabela("movimentacao", 21);
  // itens.idMovimentacao refers to this column, so a change of type or sign has to be made in both
  // tables and in the repair statement near the end.
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", false, Nulo, false);
  t->AddCampo("idCompra", tpBigInt, 0, 0, "", false, Nulo, false);
  t->AddCampo("idSolicitacao", tpBigInt, 0, 0, "", false, Nulo, false);
  // 36 characters is the usual text form of a UUID: 32 hexadecimal digits and 4 hyphens.
  t->AddCampo("uuId", tpString, 36, 0, "", false, Nulo, false,
              "Armazena a id unica da movimentacao fiscal. Usado para registrar os itens da composição (indice "
              "tecnico de produção)");
  t->AddCampo("numFabricacao", tpString, 20, 0, "", false, Nulo, false);
  // A row inserted without a status starts as M, still being assembled.
  t->AddCampo("stMov", tpString, 1, 0, "M", false, Nulo, false,
              "M: Montando / A: Aprovada / P: Pronta / E: Emitida / C: Cancelada / R: Rasurada");
  t->AddCampo("tpNota", tpString, 4, 0, "", false, Nulo, false, "NF1 / NFe / NVC / CF / CNF");
  t->AddCampo("modoMov", tpString, 1, 0, "-", false, Nulo, false, "E: Entrada / S: Saida / -: Sem movimentaçao");
  t->AddCampo("englobamento", tpString, 1, 0, "N", false, Nulo, false, "S: Sim; N: Não");
  // Both this date and dtEmissao are mandatory and have no default, while their time columns may
  // stay NULL, so code that joins date and time has to handle a missing time.
  t->AddCampo("dtMovimentacao", tpDate, 0, 0, "", false, NaoNulo, false);
  t->AddCampo("hrMovimentacao", tpTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("tpEmissao", tpString, 1, 0, "1", false, Nulo, false,
              "Indica o tipo de emissao da movimentacao 1: Normal; 6: SVC-AN; 7: SVC-RS; 9: Off-line da NFC-e");
  t->AddCampo("dtEmissao", tpDate, 0, 0, "", false, NaoNulo, false);
  t->AddCampo("hrEmissao", tpTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("numNF", tpInteger, 0, 0, "", false, Nulo, false, "Numero da NF");
  t->AddCampo("iest", tpString, 20, 0, "", false, Nulo, false, "IE do Substituto Tributário");
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", false, Nulo, false, "Destinatario/Remetente");
  // Room for a punctuated document number: a CNPJ has 14 digits and 4 separators, 18 in all, and a
  // CPF has 11 digits and 3 separators.
  t->AddCampo("cpfCnpj", tpString, 18, 0, "", false, Nulo, false);
  t->AddCampo("rgIe", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("suframa", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("nomePessoa", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("codcidade", tpString, 7, 0, "", false, Nulo, false);
  t->AddCampo("codPais", tpString, 4, 0, "1058", false, Nulo, false);
  t->AddCampo("uf", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("cidade", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("bairro", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("logradouro", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("numero", tpString, 6, 0, "", false, Nulo, false);
  t->AddCampo("complemento", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("cep", tpString, 10, 0, "", false, Nulo, false);
  t->AddCampo("telefone", tpString, 13, 0, "", false, Nulo, false);
  t->AddCampo("emial", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("totalBruto", tpDecimal, 10, 2, "0", false, Nulo, false, "somatório dos subTotais dos itens");
  // These totals share one shape, up to 99999999.99 with a default of 0, so one loop adds them. A
  // total that needs another precision has to leave the list and get its own call.
  for (const char* v : {"valAcrecimo", "valDesconto", "valOutrasDespesas", "valFrete", "valSeguro", "bcICMS", "valICMS"})
    t->AddCampo(v, tpDecimal, 10, 2, "0", false, Nulo, false);
  t->AddCampo("somaICMSST", tpString, 1, 0, "S", false, Nulo, false);
  // Kept apart from the first loop so that somaICMSST is added between the two groups.
  for (const char* v : {"bcICMSST", "valICMSST", "valPIS", "valCOFINS", "valIPI", "valII", "valFCP", "valFCPST",
                        "valFCPSTRet"})
    t->AddCampo(v, tpDecimal, 10, 2, "0", false, Nulo, false);
  t->AddCampo("totalLiquido", tpDecimal, 10, 2, "0", false, Nulo, false, "totalBruto + valAcrecimo - valDesconto");
  t->AddCampo("troco", tpDecimal, 9, 3, "0", false, Nulo, false);
  t->AddCampo("idNatOp", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("idAidf", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("especie", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("serie", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("aidf", tpString, 25, 0, "", false, Nulo, false);
  t->AddCampo("docProprio", tpString, 1, 0, "S", false, Nulo, false, "Documento proprio: S-Sim / N-Nao");
  // An NF-e access key has 44 digits, far beyond the range of BIGINT, so it is kept as text.
  t->AddCampo("chaveNFe", tpString, 44, 0, "", false, Nulo, false);
  t->AddCampo("motivoCancelamento", tpString, 255, 0, "", false, Nulo, false);
  // The target of 255 equals the size declared just above. The two have to be changed together,
  // otherwise new and upgraded databases end up with different widths.
  t->AddExtras(ExtraAlargarTexto("movimentacao", "motivoCancelamento", 50, 255));
  t->AddCampo("IdTransportador", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("modFrete", tpSmallInt, 0, 0, "0", false, Nulo, false, "Por conta do: 0-emitente; 1-destinatario");
  t->AddCampo("qtdeVolumes", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("especieVolumes", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("marcaVolumes", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("numeracaoVolumes", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("pesoL", tpDecimal, 9, 3, "", false, Nulo, false);
  t->AddCampo("pesoB", tpDecimal, 9, 3, "", false, Nulo, false);
  t->AddCampo("infAdFisco", tpString, 2000, 0, "", false, Nulo, false);
  t->AddCampo("infCpl", tpString, 5000, 0, "", false, Nulo, false);
  t->AddCampo("enderecoTransp", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("cidadeTransp", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("UfTransp", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("finNFe", tpSmallInt, 0, 0, "1", false, Nulo, false, "1: Normal 2: Complementar 3: Ajuste 4: Devolução");
  t->AddCampo("placaVeicTransp", tpString, 8, 0, "", false, Nulo, false);
  t->AddCampo("ufVeicTrans", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("RNTC", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("idOperador", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("numCCe", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("textoCCe", tpString, 1000, 0, "", false, Nulo, false);
  t->AddCampo("nDI", tpString, 12, 0, "", false, Nulo, false);
  t->AddCampo("dDI", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("xLocDesemb", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("UFDesemb", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("dDesemb", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("tpViaTransp", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("vAFRMM", tpDecimal, 9, 2, "", false, Nulo, false);
  t->AddCampo("tpIntermedio", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("UFSaidaPais", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("xLocExporta", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("xLocDespacho", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("xml", tpLogBlob, 0, 0, "", false, Nulo, false);

  AddIndice(*t, "IDX_Movimentacao1", {"dtMovimentacao"});
  // Suits a fixed numFabricacao with a range of dates: the equality column comes first, so the
  // dates within it are read in order. A search by date alone is served by the previous index.
  AddIndice(*t, "IDX_Movimentacao2", {"numFabricacao", "dtMovimentacao"});
  // Useful from the left only: tpNota, then stMov, and so on. A query that filters by stMov
  // without tpNota cannot seek in it.
  AddIndice(*t, "IDX_Movimentacao3", {"tpNota", "stMov", "numFabricacao", "dtMovimentacao"});
  AddIndice(*t, "IDX_Movimentacao4", {"idVenda"});
  AddIndice(*t, "IDX_Movimentacao5", {"idMovimentacao", "modoMov", "stMov", "dtMovimentacao"});

  // An older database whose key lost its auto-increment gets it back.
  auto autoInc = ExtraColuna("movimentacao", "idMovimentacao", "EXTRA", "");
  // MODIFY COLUMN replaces the whole definition, so type, sign and NOT NULL are repeated along
  // with AUTO_INCREMENT; an attribute left out would be lost.
  autoInc->AddSQLExecucao() = {"ALTER TABLE :schema.`movimentacao`",
                               "  MODIFY COLUMN `idMovimentacao` BIGINT(20) UNSIGNED NOT NULL AUTO_INCREMENT"};
  // Hands the extra over to the table, leaving autoInc empty, so its statement has to be set
  // before this point.
  t->AddExtras(std::move(autoInc));
  AddRenovacaoGatilhosEstoque(*t, sincronizar);
  // With sincronizar true no installers are added, and only the renewal helper above deals with
  // the triggers.
  if (!sincronizar) AddInstaladoresGatilhos(*t, *GatilhosMovimentacao());
  // Each of these three widenings ends at the size declared for its column above: 25 for aidf, 100
  // for complemento and 4 for tpNota. The smaller number is the old width.
  t->AddExtras(ExtraAlargarTexto("movimentacao", "aidf", 10, 25));
  t->AddExtras(ExtraAlargarTexto("movimentacao", "complemento", 15, 100));
  t->AddExtras(ExtraAlargarTexto("movimentacao", "tpNota", 3, 4));
  return t;
}
