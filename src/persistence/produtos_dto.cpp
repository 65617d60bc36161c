/*
 * Registers the fields of one product. Each AddField call ties a property name to a column name
 * and returns the field, which the constructor keeps in the member named like the property. Lists
 * depend on both names: Find, Locate and Sort look a field up by its property name, while the
 * in-memory table's columns are found by the column name. Because every field here has a column
 * name, a mirrored list connects all of them to its table.
 */
#include "persistence/produtos_dto.h"

// Runs for more than the products that were read: a mirrored TObjLstDto<TProdutosDto> builds a
// short-lived prototype to lay out its columns, and makes a new object for each row a grid
// appends. It therefore has to work without arguments or loaded data. The calls follow the member
// order of the header, so a missing one shows when the two are compared; its member would stay an
// uninitialized pointer.
TProdutosDto::TProdutosDto() {
  // The only AutoInc field and the only 64-bit one; code that copies the id into a 32-bit integer
  // loses values above 2147483647.
  IdProduto = AddField<TInt64Field>("IdProduto", "idProduto", "ID", TKeyField::AutoInc, 0);
  IdgrupoProduto = AddField<TIntegerField>("IdgrupoProduto", "idgrupoProduto", "", TKeyField::Normal, 0);
  // ForeignField because the name comes from the joined group and not from produtos, whereas
  // IdgrupoProduto above is a Normal column of the table.
  NomeGrupoProduto =
      AddField<TStringField>("NomeGrupoProduto", "nomeGrupoProduto", "", TKeyField::ForeignField, "", -1);
  IdCnae = AddField<TIntegerField>("IdCnae", "idCnae", "", TKeyField::Normal, 0);
  CodServico = AddField<TStringField>("CodServico", "codServico", "", TKeyField::Normal, "", -1);
  CodFortes = AddField<TIntegerField>("CodFortes", "codFortes", "", TKeyField::Normal, 0);
  Status = AddField<TStringField>("Status", "status", "Status", TKeyField::Normal, "", -1);
  Ncm = AddField<TStringField>("Ncm", "ncm", "", TKeyField::Normal, "", -1);
  Cest = AddField<TStringField>("Cest", "cest", "", TKeyField::Normal, "", -1);
  // When a table row is loaded into the object, a null date column is skipped, so this field then
  // keeps the value it already had.
  DtCadastro = AddField<TDateField>("DtCadastro", "dtCadastro", "", TKeyField::Normal, 0);
  DtAtualizacao = AddField<TDateField>("DtAtualizacao", "dtAtualizacao", "", TKeyField::Normal, 0);
  // The one text field registered with 50; the others pass -1.
  Nome = AddField<TStringField>("Nome", "nome", "Nome", TKeyField::Normal, "", 50);
  Descricao = AddField<TStringField>("Descricao", "descricao", "", TKeyField::Normal, "", -1);
  Referencia = AddField<TStringField>("Referencia", "referencia", "", TKeyField::Normal, "", -1);
  Un = AddField<TStringField>("Un", "un", "Unid", TKeyField::Normal, "", -1);
  CodBarras = AddField<TStringField>("CodBarras", "codBarras", "", TKeyField::Normal, "", -1);
  Localizacao = AddField<TStringField>("Localizacao", "localizacao", "", TKeyField::Normal, "", -1);
  // Currency fields take their arguments in another order: the number and the Currency value come
  // before the key kind, while the other types put the key kind first. Copying a line from a field
  // of another type means rearranging its tail.
  EstoqueMin = AddField<TCurrencyField>("EstoqueMin", "estoqueMin", "", 2, Currency(0), TKeyField::Normal);
  // The only field whose two names differ by more than the first letter: code asks a list for
  // EstoqueTotal, but the SELECT has to return estoque. Given a field whose column is estoque,
  // Find first turns it into EstoqueTotal and then searches. It also passes 3 where the other
  // currency fields pass 2.
  EstoqueTotal =
      AddField<TCurrencyField>("EstoqueTotal", "estoque", "Estoque", 3, Currency(0), TKeyField::ForeignField);
  IdOperador = AddField<TIntegerField>("IdOperador", "idOperador", "", TKeyField::Normal, 0);
  TpManufatura = AddField<TStringField>("TpManufatura", "tpManufatura", "", TKeyField::Normal, "", -1);
  // Only the first letter changes case between property and column, hence iAT here, and pSN and
  // pRedICMS further down.
  IAT = AddField<TStringField>("IAT", "iAT", "", TKeyField::Normal, "", -1);
  PesoLiquido = AddField<TCurrencyField>("PesoLiquido", "pesoLiquido", "", 2, Currency(0), TKeyField::Normal);
  PesoBruto = AddField<TCurrencyField>("PesoBruto", "pesoBruto", "", 2, Currency(0), TKeyField::Normal);
  // From here to PIPIEnt come twelve fields ending in Ent; each has a separate counterpart without
  // the ending, registered further down with its own column.
  CstICMSEnt = AddField<TStringField>("CstICMSEnt", "cstICMSEnt", "", TKeyField::Normal, "", -1);
  PRedICMSEnt = AddField<TCurrencyField>("PRedICMSEnt", "pRedICMSEnt", "", 2, Currency(0), TKeyField::Normal);
  PICMSEnt = AddField<TCurrencyField>("PICMSEnt", "pICMSEnt", "", 2, Currency(0), TKeyField::Normal);
  PAgrICMSSTEnt = AddField<TCurrencyField>("PAgrICMSSTEnt", "pAgrICMSSTEnt", "", 2, Currency(0), TKeyField::Normal);
  PRedICMSSTEnt = AddField<TCurrencyField>("PRedICMSSTEnt", "pRedICMSSTEnt", "", 2, Currency(0), TKeyField::Normal);
  PICMSSTEnt = AddField<TCurrencyField>("PICMSSTEnt", "pICMSSTEnt", "", 2, Currency(0), TKeyField::Normal);
  CstPISEnt = AddField<TStringField>("CstPISEnt", "cstPISEnt", "", TKeyField::Normal, "", -1);
  PPISEnt = AddField<TCurrencyField>("PPISEnt", "pPISEnt", "", 2, Currency(0), TKeyField::Normal);
  CstCOFINSEnt = AddField<TStringField>("CstCOFINSEnt", "cstCOFINSEnt", "", TKeyField::Normal, "", -1);
  PCOFINSEnt = AddField<TCurrencyField>("PCOFINSEnt", "pCOFINSEnt", "", 2, Currency(0), TKeyField::Normal);
  CstIPIEnt = AddField<TStringField>("CstIPIEnt", "cstIPIEnt", "", TKeyField::Normal, "", -1);
  PIPIEnt = AddField<TCurrencyField>("PIPIEnt", "pIPIEnt", "", 2, Currency(0), TKeyField::Normal);
  CodCfop = AddField<TStringField>("CodCfop", "codCfop", "", TKeyField::Normal, "", -1);
  PSN = AddField<TCurrencyField>("PSN", "pSN", "", 2, Currency(0), TKeyField::Normal);
  // The counterparts do not repeat the order above: here IPI precedes PIS and COFINS, while among
  // the Ent fields it follows them. Match the two sets by name, not by position.
  CstICMS = AddField<TStringField>("CstICMS", "cstICMS", "", TKeyField::Normal, "", -1);
  PRedICMS = AddField<TCurrencyField>("PRedICMS", "pRedICMS", "", 2, Currency(0), TKeyField::Normal);
  PICMS = AddField<TCurrencyField>("PICMS", "pICMS", "", 2, Currency(0), TKeyField::Normal);
  PAgrICMSST = AddField<TCurrencyField>("PAgrICMSST", "pAgrICMSST", "", 2, Currency(0), TKeyField::Normal);
  PRedICMSST = AddField<TCurrencyField>("PRedICMSST", "pRedICMSST", "", 2, Currency(0), TKeyField::Normal);
  PICMSST = AddField<TCurrencyField>("PICMSST", "pICMSST", "", 2, Currency(0), TKeyField::Normal);
  CstIPI = AddField<TStringField>("CstIPI", "cstIPI", "", TKeyField::Normal, "", -1);
  PIPI = AddField<TCurrencyField>("PIPI", "pIPI", "", 2, Currency(0), TKeyField::Normal);
  ExIPI = AddField<TStringField>("ExIPI", "exIPI", "", TKeyField::Normal, "", -1);
  CstPIS = AddField<TStringField>("CstPIS", "cstPIS", "", TKeyField::Normal, "", -1);
  PPIS = AddField<TCurrencyField>("PPIS", "pPIS", "", 2, Currency(0), TKeyField::Normal);
  IdNatReceitaPIS = AddField<TIntegerField>("IdNatReceitaPIS", "idNatReceitaPIS", "", TKeyField::Normal, 0);
  NatReceitaPIS = AddField<TStringField>("NatReceitaPIS", "natReceitaPIS", "", TKeyField::Normal, "", -1);
  // The spelling Comtribuicao is shared by member, property and column. A list search by property
  // name under another spelling ends in EParamError.
  NatComtribuicaoEstPIS =
      AddField<TStringField>("NatComtribuicaoEstPIS", "natComtribuicaoEstPIS", "", TKeyField::Normal, "", -1);
  NatCreditoEstPIS = AddField<TStringField>("NatCreditoEstPIS", "natCreditoEstPIS", "", TKeyField::Normal, "", -1);
  CstCOFINS = AddField<TStringField>("CstCOFINS", "cstCOFINS", "", TKeyField::Normal, "", -1);
  PCOFINS = AddField<TCurrencyField>("PCOFINS", "pCOFINS", "", 2, Currency(0), TKeyField::Normal);
  IdNatReceitaCOFINS = AddField<TIntegerField>("IdNatReceitaCOFINS", "idNatReceitaCOFINS", "", TKeyField::Normal, 0);
  NatReceitaCOFINS = AddField<TStringField>("NatReceitaCOFINS", "natReceitaCOFINS", "", TKeyField::Normal, "", -1);
  NatComtribuicaoEstCOFINS =
      AddField<TStringField>("NatComtribuicaoEstCOFINS", "natComtribuicaoEstCOFINS", "", TKeyField::Normal, "", -1);
  NatCreditoEstCOFINS =
      AddField<TStringField>("NatCreditoEstCOFINS", "natCreditoEstCOFINS", "", TKeyField::Normal, "", -1);
  // Sorting a list on this field compares texts: ascending, 30 comes before 7.
  QtdeDiasVenc = AddField<TIntegerField>("QtdeDiasVenc", "qtdeDiasVenc", "", TKeyField::Normal, 0);
  CargaBalanca = AddField<TStringField>("CargaBalanca", "cargaBalanca", "", TKeyField::Normal, "", -1);
  // The amounts and the P fields from here to ValVenda are independent values. No formula in this
  // class links them, so a change to PLucro leaves ValVenda as it was.
  ValCompra = AddField<TCurrencyField>("ValCompra", "valCompra", "", 2, Currency(0), TKeyField::Normal);
  PDescontoComp = AddField<TCurrencyField>("PDescontoComp", "pDescontoComp", "", 2, Currency(0), TKeyField::Normal);
  PImpCompra = AddField<TCurrencyField>("PImpCompra", "pImpCompra", "", 2, Currency(0), TKeyField::Normal);
  PImpVenda = AddField<TCurrencyField>("PImpVenda", "pImpVenda", "", 2, Currency(0), TKeyField::Normal);
  PFrete = AddField<TCurrencyField>("PFrete", "pFrete", "", 2, Currency(0), TKeyField::Normal);
  PSeguro = AddField<TCurrencyField>("PSeguro", "pSeguro", "", 2, Currency(0), TKeyField::Normal);
  POutrDesp = AddField<TCurrencyField>("POutrDesp", "pOutrDesp", "", 2, Currency(0), TKeyField::Normal);
  ValAquisicao = AddField<TCurrencyField>("ValAquisicao", "valAquisicao", "", 2, Currency(0), TKeyField::Normal);
  PComissao = AddField<TCurrencyField>("PComissao", "pComissao", "", 2, Currency(0), TKeyField::Normal);
  PCusto = AddField<TCurrencyField>("PCusto", "pCusto", "", 2, Currency(0), TKeyField::Normal);
  Custo = AddField<TCurrencyField>("Custo", "custo", "", 2, Currency(0), TKeyField::Normal);
  PLucro = AddField<TCurrencyField>("PLucro", "pLucro", "", 2, Currency(0), TKeyField::Normal);
  ValVenda = AddField<TCurrencyField>("ValVenda", "valVenda", "", 2, Currency(0), TKeyField::Normal);
  ControleNumSerie = AddField<TStringField>("ControleNumSerie", "controleNumSerie", "", TKeyField::Normal, "", -1);
  Automatico = AddField<TStringField>("Automatico", "automatico", "", TKeyField::Normal, "", -1);
  Comb_cProdANP = AddField<TStringField>("Comb_cProdANP", "comb_cProdANP", "", TKeyField::Normal, "", -1);
  Comb_CODIF = AddField<TStringField>("Comb_CODIF", "comb_CODIF", "", TKeyField::Normal, "", -1);
  Origem = AddField<TStringField>("Origem", "origem", "", TKeyField::Normal, "", -1);
  // Ends in Ent like the twelve fields above but is registered apart from them, so code that
  // handles that group has to name it separately.
  OrigemEnt = AddField<TStringField>("OrigemEnt", "origemEnt", "", TKeyField::Normal, "", -1);
}
