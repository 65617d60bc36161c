/*
 * Defines the tables for postings, cash accounts, payment types, sales, commissions and related
 * records. Each DefinirTabela function builds a TTabela with its columns, then adds indexes,
 * foreign keys and extras, and hands ownership to the caller; nothing reaches the database here.
 * Extras either seed an empty table or bring an older layout to the shape that the columns
 * declare, so a changed width or type has to be kept equal in both places. Tables refer to each
 * other mostly by columns of the same name and type, with declared foreign keys only from postings
 * to payment types and from card rates to card machines.
 */
#include "base/value_helpers.h"
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

namespace {

// Fills the last-change stamp of postings that older layouts left at 0 from the date that fits their status.
// The floor 1970-01-01 is raised to the first instant a TIMESTAMP holds in the server's time zone: east of UTC
// midnight of that day lies before it, and the update would fail.
std::unique_ptr<TExtras> ExtraUltimaAlteracao() {
  // FROM_UNIXTIME(1) is in the session's time zone. At UTC+2 it gives 1970-01-01 02:00:01, which
  // is later than midnight and wins; at UTC-3 it gives 1969-12-31 21:00:01, so midnight of
  // 1970-01-01 is taken.
  const std::string piso = "GREATEST(CAST('1970-01-01' AS DATETIME), FROM_UNIXTIME(1))";
  // The IF folds the count to 1 or 0, because the condition compares with one fixed value: 250
  // unstamped rows read 1 just as a single row does.
  auto e = NovoExtra("PREENCHENDO CONTAS.DTULTIMAALTERACAO", oeDepoisDasFK,
                     {"SELECT IF(COUNT(*) > 0, 1, 0) AS Qtde FROM `:schema`.`contas`", "WHERE `dtUltimaAlteracao` = 0"},
                     "Qtde", "1");
  // The conditions exclude each other, so a row fits at most one rule and their order does not
  // matter. An open posting with a reversal date is dated by the reversal, and a cancelled one
  // without a cancellation date falls back to its launch date.
  const struct {
    const char* data;
    const char* condicao;
  } regras[] = {
      {"dtBaixa", "`status` = 'P'"},
      {"dtLancamento", "`status` = 'A' AND `dtExtorno` IS NULL"},
      {"dtExtorno", "`status` = 'A' AND `dtExtorno` IS NOT NULL"},
      {"dtCancelamento", "`status` = 'C' AND `dtCancelamento` IS NOT NULL"},
      {"dtLancamento", "`status` = 'C' AND `dtCancelamento` IS NULL"},
  };
  for (const auto& r : regras) {
    std::string data = std::string("`") + r.data + "`";
    // A NULL date makes the comparison fail, so a paid posting without dtBaixa receives the floor
    // rather than NULL, which the column does not accept. The test for 0 is repeated here so that
    // rows already stamped keep their value.
    e->AddSQLExecucao() = {"UPDATE `:schema`.`contas`",
                           "  SET `dtUltimaAlteracao` = IF(" + data + " > '1970-01-01', " + data + ", " + piso + ")",
                           "WHERE `dtUltimaAlteracao` = 0", "  AND " + std::string(r.condicao)};
  }
  return e;
}

}  // namespace

// Besides the columns, this table carries the upgrades of its older layouts. Each one recognises
// the old state by a column attribute or by unfilled rows, so a database already in the declared
// shape passes through without being altered.
std::unique_ptr<TTabela> DefinirTabelaContas() {
  auto t = NovaTabela("contas", 17);
  t->AddCampo("idConta", tpBigInt, 0, 0, "", true, AutoInc, true);
  // Tells which kind of document idOrigem points to. The id alone is ambiguous, as two kinds of
  // document may share a number, so queries need both columns; for the same reason no foreign key
  // can cover idOrigem.
  t->AddCampo("tpOrigem", tpString, 10, 0, "-", false, NaoNulo, false,
              "DNF: Doc Nao Fiscal; MOV: movimentacao; -: não informado");
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: credito; D: debito");
  t->AddCampo("status", tpString, 1, 0, "", false, Nulo, false, "A: Aberta; P: Paga; C: Cancelada");
  t->AddCampo("idOrigem", tpBigInt, 0, 0, "", true, Nulo, false, "registra a id do codumento de origem");
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", true, Nulo, false, "Id da pessoa associada a conta");
  t->AddCampo("parcela", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("qtdeParcelas", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("historico", tpString, 1000, 0, "0", false, Nulo, false);
  t->AddCampo("codContasCaixa", tpString, 12, 0, "0", false, Nulo, false);
  t->AddCampo("caixaLancamento", tpInteger, 0, 0, "", true, Nulo, false, "Id do operador responsavel pelo lançamento");
  t->AddCampo("idCaixa", tpInteger, 0, 0, "", true, NaoNulo, false, "financeiro");
  t->AddCampo("dtLancamento", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtVencimento", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtPrevisao", tpDate, 0, 0, "", false, Nulo, false);
  // DECIMAL(8,2) keeps six digits before the point, so the largest posting is 999999.99. Sales use
  // DECIMAL(18,4), so an amount taken from there is rounded to two places when stored here.
  t->AddCampo("valor", tpDecimal, 8, 2, "0", true, Nulo, false);
  t->AddCampo("valDesconto", tpDecimal, 8, 2, "0", true, Nulo, false);
  // This and valJuros hold percentages, unlike the amounts around them: 2.00 here means two
  // percent, not a sum of money.
  t->AddCampo("valMulta", tpDecimal, 8, 2, "0", true, Nulo, false, "Percentual de multa");
  t->AddCampo("valJuros", tpDecimal, 8, 2, "0", true, Nulo, false, "Percentual de juros por dia de atraso");
  t->AddCampo("valTaxa", tpDecimal, 8, 2, "0", true, Nulo, false,
              "é o valor descontado da empresa pela operadora ao financiar a venda");
  t->AddCampo("caixaBaixa", tpInteger, 0, 0, "", true, Nulo, false, "Id do operador responsavel pela baixa");
  t->AddCampo("dtBaixa", tpDateTime, 0, 0, "", false, Nulo, false, "Data em que a conta foi paga");
  t->AddCampo("codTipoPg", tpString, 2, 0, "", false, NaoNulo, false);
  t->AddCampo("codTipoPgLanc", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("valBaixa", tpDecimal, 8, 2, "0", false, Nulo, false, "Valor recebido");
  t->AddCampo("motivoExtorno", tpString, 50, 0, "", false, Nulo, false, "Motivo pelo qual a conta foi estornada");
  t->AddCampo("caixaExtorno", tpInteger, 0, 0, "", true, Nulo, false, "Id do operador responsavel pelo extorno");
  // On a posting with status A this date marks a reversed payment; ExtraUltimaAlteracao uses it to
  // choose between the reversal date and the launch date.
  t->AddCampo("dtExtorno", tpDateTime, 0, 0, "", false, Nulo, false, "Data em que a conta foi paga");
  t->AddCampo("recusado", tpString, 1, 0, "", false, Nulo, false, "Quenpay");
  t->AddCampo("motivoCancelamento", tpString, 255, 0, "", false, Nulo, false, "Motivo pelo qual a conta foi cancelada");
  // A column exactly 50 wide is enlarged to the 255 declared above. In a new table the probe reads
  // 255 and the statement stays unused.
  t->AddExtras(ExtraAlargarTexto("contas", "motivoCancelamento", 50, 255));
  t->AddCampo("dtCancelamento", tpDateTime, 0, 0, "", false, Nulo, false, "Data em que a conta foi cancelada");
  t->AddCampo("idBancoBoleto", tpInteger, 0, 0, "", true, Nulo, false, "Banco do boleto");
  t->AddCampo("envioEMail", tpString, 1, 0, "N", false, Nulo, false, "Registro se o boleto foi enviado por e-mail");
  t->AddCampo("idCentroCusto", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("TipoIntegracao", tpInteger, 0, 0, "", true, Nulo, false, "1: TEF; 2: POS");
  t->AddCampo("NumeroControle", tpString, 6, 0, "", false, Nulo, false);
  t->AddCampo("CNPJRedeAdquirente", tpString, 14, 0, "", false, Nulo, false);
  t->AddCampo("idMaquineta", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("CodigoBandeira", tpInteger, 0, 0, "", true, Nulo, false,
              "01: Visa;  02: Mastercard; 03: American Express; 04: Sorocred; 05: Diners Club; 06: Elo; "
              "07: Hipercard; 08: Aura; 09: Cabal; 99: Outros");
  t->AddCampo("NumeroAutorizacaoRede", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("IdFila", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("BinCartao", tpString, 6, 0, "", false, Nulo, false);
  t->AddCampo("DonoCartao", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("DataExpiracao", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("InstituicaoFinanceira", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("UltimosQuatroDigitos", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  // Cannot be NULL, so rows from older layouts may carry 0 instead; ExtraUltimaAlteracao, added
  // below, replaces that 0 with a date from the row itself.
  t->AddCampo("dtUltimaAlteracao", tpTimeStampUp, 0, 0, "", false, NaoNulo, false,
              "Data da ultima alteração do registro.");

  // The three indexes start with the same two columns, in the order that finds the postings of one
  // document. Each longer one adds columns to filter on, and since MySQL uses an index from its
  // left end, none of them helps a search by status or idCaixa alone.
  AddIndice(*t, "IDX_Contas1", {"idOrigem", "tpOrigem"});
  AddIndice(*t, "IDX_Contas2", {"idOrigem", "tpOrigem", "status", "tipo"});
  AddIndice(*t, "IDX_Contas3", {"idOrigem", "tpOrigem", "status", "tipo", "idCaixa", "historico"});
  // Deleting a payment type that postings still use is refused, while changing its code rewrites
  // the code in those postings. The referenced column is not the primary key of tipo_pg, so the
  // key rests on the unique index IDX_CodTipoPg.
  AddChaveEstrangeira(*t, "FK_contas_tipoPg", "codTipoPg", "tipo_pg", "codTipoPg", NoAction, Cascade);

  auto chave = ExtraColuna("contas", "idConta", "EXTRA", "");
  // MODIFY drops whatever attribute it does not name, so type, UNSIGNED and NOT NULL are restated
  // together with AUTO_INCREMENT.
  chave->AddSQLExecucao() = {"ALTER TABLE :schema.`contas`",
                             "  MODIFY COLUMN `idConta` BIGINT(20) UNSIGNED NOT NULL AUTO_INCREMENT"};
  t->AddExtras(std::move(chave));

  // A precision of 5 identifies the older, narrower column. One probe on valMulta decides for
  // valJuros too, so the two columns must be changed together: after the ALTER the precision reads
  // 8 and valJuros is not looked at on its own.
  auto multa = ExtraColuna("contas", "valMulta", "NUMERIC_PRECISION", "5");
  multa->AddSQLExecucao() = {
      "ALTER TABLE `:schema`.`contas`",
      "  MODIFY COLUMN `valMulta` DECIMAL(8,2) UNSIGNED DEFAULT " + QuotedSQL("0.00") + " COMMENT " +
          QuotedSQL("Percentual de multa") + ",",
      "  MODIFY COLUMN `valJuros` DECIMAL(8,2) UNSIGNED DEFAULT " + QuotedSQL("0.00") + " COMMENT " +
          QuotedSQL("Percentual de juros por dia de atraso")};
  t->AddExtras(std::move(multa));

  // Matches only the old width of 100; a column of any other width is left as it is.
  t->AddExtras(ExtraAlargarTexto("contas", "historico", 100, 1000));

  // The type of dtLancamento stands for all three columns. Converting DATE to DATETIME keeps the
  // day and sets the time to midnight, so 2020-03-05 becomes 2020-03-05 00:00:00. Afterwards
  // COLUMN_TYPE reads datetime and the extra rests.
  auto datas = ExtraColuna("contas", "dtLancamento", "COLUMN_TYPE", "date");
  datas->AddSQLExecucao() = {"ALTER TABLE `:schema`.`contas`", " MODIFY COLUMN `dtLancamento` DATETIME DEFAULT NULL,",
                             " MODIFY COLUMN `dtBaixa` DATETIME DEFAULT NULL,",
                             " MODIFY COLUMN `dtExtorno` DATETIME DEFAULT NULL"};
  t->AddExtras(std::move(datas));

  // Added after the date conversion, as it copies dtLancamento, dtBaixa and dtExtorno into the
  // stamp.
  t->AddExtras(ExtraUltimaAlteracao());

  // Gives postings without a forecast their due date as the forecast. Both NULL and the zero date
  // count as missing, and the probe and the UPDATE must keep the same condition, or rows would be
  // found and not filled. Where dtVencimento is NULL, the forecast ends up NULL as well.
  auto previsao = NovoExtra("PREENCHENDO CONTAS.DTPREVISAO", oeDepoisDasFK,
                            {"SELECT IF(COUNT(*) > 0, 1, 0) AS Qtde FROM `:schema`.`contas`",
                             "WHERE `dtPrevisao` IS NULL", "   OR `dtPrevisao` = 0"},
                            "Qtde", "1");
  previsao->AddSQLExecucao() = {"UPDATE `:schema`.`contas`", "  SET `dtPrevisao` = `dtVencimento`",
                                "WHERE `dtPrevisao` IS NULL", "   OR `dtPrevisao` = 0"};
  t->AddExtras(std::move(previsao));
  return t;
}

// Holds cash desks and bank accounts in one table, told apart by `tipo`. The bank and boleto
// columns accept NULL, so a plain cash desk needs only its type and description, as the seeded
// rows show.
std::unique_ptr<TTabela> DefinirTabelaCaixas() {
  auto t = NovaTabela("caixas", 1);
  t->AddCampo("idCaixa", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: Caixa; B: banco");
  t->AddCampo("descricao", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("codBanco", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("layout", tpInteger, 0, 0, "", true, Nulo, false, "Layout do boleto ex SICOB/SIGCB");
  t->AddCampo("agencia", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("conta", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("codigoCedente", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("convenio", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("carteira", tpString, 3, 0, "", false, Nulo, false);
  t->AddCampo("modalidade", tpString, 3, 0, "", false, Nulo, false);
  t->AddCampo("aceite", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("vCusto", tpDecimal, 5, 2, "", false, Nulo, false);
  t->AddCampo("obsDoBoleto", tpText, 0, 0, "", false, Nulo, false);
  t->AddCampo("razaoSocial", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("cnpj", tpString, 18, 0, "", false, Nulo, false);
  t->AddCampo("codCidade", tpString, 7, 0, "", false, Nulo, false);
  t->AddCampo("uf", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("cidade", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("bairro", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("logradouro", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("numero", tpString, 5, 0, "", false, Nulo, false);

  // Runs only while the table is empty. Deleting one of the two default rows is therefore
  // respected, but emptying the table brings both back at the next schema run.
  auto sementes = ExtraContagem("CAIXAS PADRAO", "caixas", "0", oePorUltimo);
  // The ids are fixed at 1 and 2 instead of being left to the auto-increment, so the two default
  // desks have the same numbers in each database seeded here. The empty-table condition keeps them
  // from colliding with existing ids.
  sementes->AddSQLExecucao() = {"INSERT INTO :schema.caixas (idCaixa, tipo, descricao)",
                                "VALUES (1, 'C', 'CAIXA ADM'), (2, 'C', 'CAIXA PDV')"};
  t->AddExtras(std::move(sementes));
  t->AddExtras(ExtraAlargarTexto("caixas", "carteira", 2, 3));
  return t;
}

// The key is the account code itself, a text of up to 12 characters that the inserting side must
// provide, since nothing generates it. `contas` and `livro_caixa` hold the code in the same width
// but without a foreign key, so renaming or deleting an account does not touch their rows.
std::unique_ptr<TTabela> DefinirTabelaContasCaixa() {
  auto t = NovaTabela("contas_caixa", 1);
  t->AddCampo("codContasCaixa", tpString, 12, 0, "", false, NaoNulo, true);
  t->AddCampo("descricao", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "S:soma; L:lançamento; B: conta banco");
  t->AddCampo("tipoLancamento", tpString, 1, 0, "", false, Nulo, false, "C: credito; D: debito");
  t->AddCampo("drg", tpString, 1, 0, "N", false, Nulo, false, "DRG");
  t->AddCampo("drgBase", tpInteger, 0, 0, "0", false, Nulo, false, "1: Contas; 2:Livro caixa; 3:Vendas");
  t->AddCampo("tpTransferencia", tpInteger, 0, 0, "0", false, Nulo, false, "0: Não; 1:Sim");
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCentroCusto() {
  auto t = NovaTabela("centro_custo", 1);
  t->AddCampo("idCentroCusto", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("descricao", tpString, 45, 0, "", false, Nulo, false);
  return t;
}

// Has two identities: the numeric idTipoPg is the primary key, while the two-character codTipoPg
// is what postings, the cash book, sales and plans store. The code must therefore stay unique and
// keep its width.
std::unique_ptr<TTabela> DefinirTabelaTipoPg() {
  auto t = NovaTabela("tipo_pg", 6);
  t->AddCampo("idTipoPg", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("codTipoPg", tpString, 2, 0, "", false, NaoNulo, false);
  t->AddCampo("descricao", tpString, 20, 0, "", false, NaoNulo, false);
  t->AddCampo("parcelado", tpString, 1, 0, "N", false, Nulo, false,
              "indica se o valor pago será recebido parcelado ou em cota única com 30 dias");
  // Separate from codTipoPg: this number classifies the payment, so several payment types with
  // different codes may share one tPag. Left out, it counts as 1, cash.
  t->AddCampo("tPag", tpInteger, 0, 0, "1", true, NaoNulo, false,
              "tPag: 01=Dinheiro; 02=Cheque; 03=Cartão de Crédito; 04=Cartão de Débito; 05=Crédito Loja; "
              "10=Vale Alimentação; 11=Vale Refeição; 12=Vale Presente; 13=Vale Combustível; 15=Boleto Bancário; "
              "16=Depósito Bancário; 17=Pagamento Instantâneo (PIX);18=Transferência bancária,Carteira Digital; "
              "19=Programa de fidelidade,Cashback, Crédito Virtual; 90= Sem pagamento; 99=Outros");
  t->AddCampo("tpPix", tpString, 1, 0, "", false, Nulo, false,
              "E = indica que o qrCode é estatico; D = indica que o qrCode é dinâmico");
  t->AddCampo("tpChave", tpString, 1, 0, "", false, Nulo, false,
              "A = Chave Aleatoria; C = Chave CPF ou CNPJ; E = Chave Email; T = Chave telefone");
  t->AddCampo("chavePix", tpString, 200, 0, "", false, Nulo, false);

  // Needed by more than lookups: FK_contas_tipoPg refers to codTipoPg, and the uniqueness that the
  // column lost with the primary key is kept by this index.
  AddIndice(*t, "IDX_CodTipoPg", {"codTipoPg"}).IndexKind = ikUnique;

  // The seeds go in only when no payment type exists, so edited or reduced lists are not refilled.
  // In the seeded rows the code and tPag agree, for example '03' with 3; idTipoPg is numbered by
  // the server.
  auto sementes = ExtraContagem("TIPOS DE PAGAMENTO PADRAO", "tipo_pg", "0", oePorUltimo);
  sementes->AddSQLExecucao() = {"INSERT INTO :schema.tipo_pg (codTipoPg, descricao, parcelado, tPag)",
                                "VALUES ('01', 'DINHEIRO', 'N', 1), ('02', 'CHEQUE', 'N', 2),",
                                "  ('03', 'CARTAO CREDITO', 'N', 3), ('04', 'CARTAO DEBITO', 'N', 4),",
                                "  ('10', 'VALE ALIMENTACAO', 'N', 10), ('99', 'OUTROS', 'N', 99)"};
  t->AddExtras(std::move(sementes));

  // The key that postings use stops being the primary key; their foreign key is recreated over the unique index.
  t->AddExtras(ExtraChaveSubstituta("tipo_pg", "codTipoPg",
                                    {"ALTER TABLE `:schema`.`contas`", "  DROP FOREIGN KEY `FK_contas_tipoPg`"},
                                    "idTipoPg", "INT(10) UNSIGNED"));
  return t;
}

// Describes the card machines; their fees per card brand are kept in `bandeiras_taxas`, which
// refers to idMaquinetaPOS.
std::unique_ptr<TTabela> DefinirTabelaMaquinetaPOS() {
  auto t = NovaTabela("maquineta_pos", 6);
  t->AddCampo("idMaquinetaPOS", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("descricao", tpString, 25, 0, "", false, NaoNulo, false);
  t->AddCampo("adquirente", tpString, 50, 0, "", false, NaoNulo, false);
  t->AddCampo("serial", tpString, 20, 0, "", false, NaoNulo, false);
  t->AddCampo("codigoEstabelecimento", tpString, 20, 0, "", false, NaoNulo, false);
  t->AddCampo("ChaveRequisicao", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("tpMaquineta", tpInteger, 0, 0, "0", true, NaoNulo, false, "0: Manual; 1: Integrado");
  t->AddCampo("idFinanceira", tpInteger, 0, 0, "", true, Nulo, false,
              "Quando a forma de pagamento possuir uma financeira o contas a receber será lançado no nome dessa "
              "financeira (operações com cartão de grédito)");

  // Lifts the NOT NULL of an older layout so that a machine can be stored without this key. Width
  // and character set are repeated because MODIFY redefines the column completely.
  auto chave = ExtraColuna("maquineta_pos", "ChaveRequisicao", "IS_NULLABLE", "NO");
  chave->AddSQLExecucao() = {"ALTER TABLE :schema.`maquineta_pos`",
                             "MODIFY COLUMN `ChaveRequisicao` VARCHAR(50) CHARACTER SET utf8 COLLATE utf8_general_ci "
                             "DEFAULT NULL"};
  t->AddExtras(std::move(chave));
  return t;
}

// One row holds the rates of one card brand on one machine: debit, voucher and a credit rate per
// column for 1 to 13. No unique index covers machine and brand, so the database itself does not
// stop a second row for the same pair.
std::unique_ptr<TTabela> DefinirTabelaBandeirasTaxas() {
  auto t = NovaTabela("bandeiras_taxas", 2);
  t->AddCampo("idBandeirasTaxas", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idMaquinetaPOS", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idBandeira", tpInteger, 0, 0, "", true, NaoNulo, false,
              "01=Visa 02=Mastercard 03=American Express 04=Sorocred 05=Diners Club 06=Elo 07=Hipercard 08=Aura "
              "09=Cabal 99=outros");
  t->AddCampo("debito", tpDecimal, 5, 2, "0", false, Nulo, false);
  t->AddCampo("vale", tpDecimal, 5, 2, "0", false, Nulo, false);
  // The zero is added below 10 to keep two digits: i = 9 gives cred09, i = 10 gives cred10, and
  // the last is cred13. Code that builds these names from a number has to pad in the same way.
  for (int i = 1; i <= 13; ++i)
    t->AddCampo(std::string(i < 10 ? "cred0" : "cred") + std::to_string(i), tpDecimal, 5, 2, "0", false, Nulo, false);
  // Removing a machine removes its rates with it, and a changed machine id is carried over. Both
  // id columns are unsigned integers, as InnoDB requires matching types for a foreign key.
  AddChaveEstrangeira(*t, "fk_bandeirasTaxas_maquinetaPos", "idMaquinetaPOS", "maquineta_pos", "idMaquinetaPOS",
                      Cascade, Cascade);
  return t;
}

// Records a person's credits and debits as separate rows, with `tipo` giving the direction. No
// balance is stored, so it has to be summed from the rows.
std::unique_ptr<TTabela> DefinirTabelaDiferenca() {
  auto t = NovaTabela("diferenca", 1);
  t->AddCampo("idDiferenca", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", true, Nulo, false, "Pessoa dona do crédito");
  t->AddCampo("dtBase", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: credito; D: debito");
  t->AddCampo("vValor", tpDecimal, 10, 2, "0", false, Nulo, false);
  t->AddCampo("historico", tpString, 200, 0, "", false, Nulo, false);
  return t;
}

// Cash-book entries carry two dates, dtLancamento and dtCadastro. The columns `caixa` and
// `idCaixa` are easily confused: the first is the operator, the second the cash desk or bank
// account.
std::unique_ptr<TTabela> DefinirTabelaLivroCaixa() {
  auto t = NovaTabela("livro_caixa", 1);
  t->AddCampo("idLivroCaixa", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("dtLancamento", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtCadastro", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: credito; D: debito");
  t->AddCampo("valor", tpDecimal, 8, 2, "0", false, Nulo, false);
  t->AddCampo("historico", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("codContasCaixa", tpString, 12, 0, "", false, Nulo, false);
  t->AddCampo("caixa", tpInteger, 0, 0, "", true, Nulo, false, "Id do operador responsavel pelo lançamento");
  // Cannot be NULL and defaults to 0, a value that neither seeded cash desk has, so an entry saved
  // without an account shows up as 0.
  t->AddCampo("idCaixa", tpInteger, 0, 0, "0", true, NaoNulo, false, "caixa ou conta bancária");
  t->AddCampo("docGerador", tpString, 50, 0, "", false, Nulo, false, "documento que gerou o lançamento");
  t->AddCampo("codTipoPg", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("leitura", tpDecimal, 8, 2, "0", false, Nulo, false);
  return t;
}

// Sales terms that a sale refers to by idPlanoVenda. The percentages keep four decimals, so a rate
// such as 1.2575 is stored unrounded.
std::unique_ptr<TTabela> DefinirTabelaPlanoVendas() {
  auto t = NovaTabela("plano_vendas", 1);
  t->AddCampo("idPlanoVenda", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("nome", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("ativo", tpString, 1, 0, "S", false, Nulo, false, "S: oferecido nas vendas");
  t->AddCampo("entradaMin", tpDecimal, 10, 4, "0", false, Nulo, false, "Percentual minimo de entrada");
  t->AddCampo("descontoMax", tpDecimal, 10, 4, "0", false, Nulo, false);
  t->AddCampo("acrescimoMax", tpDecimal, 10, 4, "0", false, Nulo, false);
  t->AddCampo("juros", tpDecimal, 10, 4, "0", false, Nulo, false);
  t->AddCampo("comissao", tpDecimal, 10, 4, "0", false, Nulo, false, "Percentual de comissao do plano");
  // A list packed into one text, limited to 100 characters in total. `vendas`.intervalo has the
  // same width, so a plan's list fits into the sale; widen both together.
  t->AddCampo("intervalo", tpString, 100, 0, "", false, Nulo, false, "Dias entre as parcelas, separados por barra invertida");
  t->AddCampo("codTipoPgEnt", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("codTipoPgPar", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("baixarEntrada", tpString, 1, 0, "N", false, Nulo, false, "S: a entrada é lançada como paga");
  return t;
}

// Keeps the course of a Pix charge apart from the sale, one row per charge. Both idVenda and
// idMovimentacao may be NULL, which lets a charge be recorded before the movement exists.
std::unique_ptr<TTabela> DefinirTabelaPixCobrancas() {
  auto t = NovaTabela("pix_cobrancas", 1);
  t->AddCampo("idPixCobranca", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, Nulo, false, "o movimento da venda, quando gravado");
  t->AddCampo("codTipoPg", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("valor", tpDecimal, 18, 4, "0", false, Nulo, false);
  t->AddCampo("qrCode", tpText, 0, 0, "", false, Nulo, false, "o texto do QR Code, que identifica a cobrança no provedor");
  // A new row starts as P and cannot be without a state. dtPedido and dtSituacao are separate
  // columns, so the time of the request need not be lost when the state changes.
  t->AddCampo("situacao", tpString, 1, 0, "P", false, NaoNulo, false,
              "P: pedida ao provedor; S: sem QR Code na resposta; G: mostrada ao cliente; C: confirmada pelo operador "
              "(Enter); E: deixada pelo operador (Esc)");
  t->AddCampo("dtPedido", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtSituacao", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("maquina", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("operador", tpString, 50, 0, "", false, Nulo, false);
  return t;
}

// The header row of a sale; its lines are in `itens_vendas`, joined by idVenda. Customer name and
// document are stored beside idCliente, so the sale can hold its own text for them. No foreign key
// is declared, so the database does not check the ids of customer, seller or plan.
std::unique_ptr<TTabela> DefinirTabelaVendas() {
  auto t = NovaTabela("vendas", 2);
  // Gives the decimal columns one shape: 18 digits, 4 of them after the point, default 0. It also
  // serves percentages and weights, not only money. The lambda refers to the local `t`, so it must
  // be used before the function returns it.
  const auto dinheiro = [&t](const char* nome) { t->AddCampo(nome, tpDecimal, 18, 4, "0", false, Nulo, false); };
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("chassiVeiculo", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("envioScanntech", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("enviadoScn", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("scnCodTipoPg", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("idCaixa", tpInteger, 0, 0, "", true, Nulo, false);
  dinheiro("comissao");
  t->AddCampo("cpfCnpj", tpString, 18, 0, "", false, Nulo, false);
  dinheiro("custoVenda");
  t->AddCampo("dtVenda", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("entrada", tpString, 1, 0, "", false, Nulo, false);
  dinheiro("frete");
  t->AddCampo("hrVenda", tpTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("idCliente", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idOrdemServico", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idPessoaRT", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idPlanoVenda", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idVendedor", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("intervalo", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("nomeRT", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  // The names become column names as written, so adding one to the list adds a column of the
  // shared decimal shape.
  for (const char* c : {"pAcrescimo", "pDesconto", "pJuros", "pRT", "pesoBruto", "pesoLiquido"}) dinheiro(c);
  t->AddCampo("placaVeiculo", tpString, 10, 0, "", false, Nulo, false);
  t->AddCampo("qtdeParcelas", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("razaoSocial", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("status", tpString, 1, 0, "", false, Nulo, false,
              "D: disponivel; I: inativa; M: montando; A: aberta; C: cancelada; F: finalizada; T: transferida; "
              "N: emitido NF; 1: afericao; V: verificada; E: entregar; R: reservado; P: pendente");
  dinheiro("subtotal");
  t->AddCampo("tipoFrete", tpInteger, 0, 0, "1", true, Nulo, false);
  for (const char* c : {"vAcrescimo", "vDesconto", "vEntrada", "vParcela", "vJuros", "vRT", "vTotal"}) dinheiro(c);
  t->AddCampo("tipo", tpString, 3, 0, "", false, Nulo, false);
  t->AddCampo("prazo", tpInteger, 0, 0, "0", true, Nulo, false);
  dinheiro("vTroco");
  t->AddCampo("correlationId", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("tpDeliveryWeb", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("terminalFinalizacao", tpString, 50, 0, "", false, Nulo, false,
              "Estacao que finaliza ou finalizou a venda");
  return t;
}

// The lines of a sale, with the product's name, unit, cost and price stored in the line itself.
// `cancelado` lets a line be marked with its row kept, so totals taken from this table have to
// consider that mark.
std::unique_ptr<TTabela> DefinirTabelaItensVendas() {
  auto t = NovaTabela("itens_vendas", 1);
  // The same decimal shape as in DefinirTabelaVendas; keep the two equal so that line values and
  // sale totals are not rounded differently.
  const auto dinheiro = [&t](const char* nome) { t->AddCampo(nome, tpDecimal, 18, 4, "0", false, Nulo, false); };
  t->AddCampo("idVendaItem", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idItem", tpInteger, 0, 0, "", true, NaoNulo, false);
  dinheiro("alturaM2");
  t->AddCampo("cancelado", tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("cstICMS", tpString, 4, 0, "", false, Nulo, false);
  dinheiro("custoUn");
  t->AddCampo("dtInclusao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("idTabelaPreco", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idGrade", tpBigInt, 0, 0, "", true, Nulo, false);
  dinheiro("larguraM2");
  t->AddCampo("nome", tpString, 120, 0, "", false, Nulo, false);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  for (const char* c : {"pAcrescimo", "pDesconto", "pICMS", "pesoBruto", "pesoLiquido", "qtde", "qtdeM2"}) dinheiro(c);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: combustivel");
  t->AddCampo("un", tpString, 6, 0, "", false, Nulo, false);
  for (const char* c : {"vAcrescimo", "vAquisicao", "vComissao3", "vDesconto", "vSubTotal", "vTotal", "valUn",
                        "pComissaoGrupoProdutos", "pComissaoTabelaPreco"})
    dinheiro(c);
  t->AddCampo("idVendedor", tpInteger, 0, 0, "", true, Nulo, false);
  dinheiro("pComissaoVendedor");
  // An item number can occur once per sale: sale 10 may have items 1 and 2, but a second item 1 is
  // refused. As idVenda comes first, the index also serves reading all lines of a sale.
  AddIndice(*t, "UK_itens_vendas_venda_item", {"idVenda", "idItem"}).IndexKind = ikUnique;
  return t;
}

// A log of the sessions sent to a SAT/MFe station, one row per session. The session number is read
// together with `estacao`, since the table does not make it unique.
std::unique_ptr<TTabela> DefinirTabelaSatSessoes() {
  auto t = NovaTabela("sat_sessoes", 1);
  t->AddCampo("idSatSessao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("estacao", tpString, 50, 0, "", false, NaoNulo, false, "Estacao do SAT/MFe que recebeu a sessao");
  t->AddCampo("sessao", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("operacao", tpString, 1, 0, "", false, NaoNulo, false, "V: venda; C: cancelamento");
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", true, Nulo, false);
  // Its meaning depends on `operacao`: for a cancellation it is the document to cancel, for a sale
  // the one issued in that session. It accepts NULL, so a session can be registered before any
  // document key is known.
  t->AddCampo("chave", tpString, 44, 0, "", false, Nulo, false,
              "C: CF-e a cancelar; V: CF-e emitido na sessao, ainda sem movimentacao");
  t->AddCampo("numCFe", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("numSerie", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("dtRegistro", tpDateTime, 0, 0, "", false, Nulo, false);
  // Not unique on purpose of the data it holds: one sale can have several sessions, for example an
  // issue and a later cancellation.
  AddIndice(*t, "IDX_sat_sessoes_venda", {"idVenda"});
  return t;
}

// Links a seller's commission to a posting: idConta has the same unsigned BIGINT type as
// `contas`.idConta and may be NULL, so a commission can stand without a posting. The value keeps
// four decimals, while a posting keeps two, so 12.3456 here can only appear as 12.35 there.
std::unique_ptr<TTabela> DefinirTabelaComissoes() {
  auto t = NovaTabela("comissoes", 1);
  t->AddCampo("idComissao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idVendedor", tpInteger, 0, 0, "", true, Nulo, false, "Pessoa que recebe a comissão");
  t->AddCampo("idConta", tpBigInt, 0, 0, "", true, Nulo, false, "Conta a receber da comissão");
  t->AddCampo("dtBase", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtFechamento", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "C: comissão de venda");
  t->AddCampo("status", tpString, 1, 0, "", false, Nulo, false, "A: aberta");
  t->AddCampo("vValor", tpDecimal, 18, 4, "0", false, Nulo, false);
  t->AddCampo("historico", tpString, 200, 0, "", false, Nulo, false);
  return t;
}

// Loyalty points are kept as movements, not as a balance. `tipo` gives the direction, with 1
// adding and 2 taking away, and it also tells which link to expect: a credit points to its sale, a
// debit to its movement. Both links accept NULL for that reason.
std::unique_ptr<TTabela> DefinirTabelaPontuacaoFidelidade() {
  auto t = NovaTabela("pontuacao_fidelidade", 1);
  t->AddCampo("idPontuacao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idCliente", tpInteger, 0, 0, "", true, Nulo, false, "Cliente dono dos pontos");
  t->AddCampo("dtLancamento", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpInteger, 0, 0, "0", false, Nulo, false, "0: sem; 1: credito; 2: debito");
  t->AddCampo("pontos", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", true, Nulo, false, "Venda do credito");
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, Nulo, false, "Movimentação do debito");
  return t;
}
