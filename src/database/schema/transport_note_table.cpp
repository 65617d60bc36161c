#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

// The freight transport notes that the company takes in; the accounting export's CTC records read them.

std::unique_ptr<TTabela> DefinirTabelaConhecimentoTransporte() {
  auto t = NovaTabela("conhecimento_transporte", 1);
  auto texto = [&](const char* nome, int tamanho) { t->AddCampo(nome, tpString, tamanho, 0, "", false, Nulo, false); };
  auto valor = [&](const char* nome) { t->AddCampo(nome, tpDecimal, 15, 4, "0", false, Nulo, false); };
  t->AddCampo("idConhecimentoTransporte", tpInteger, 0, 0, "", true, AutoInc, true);
  texto("operacao", 1);
  texto("especie", 5);
  texto("serie", 5);
  texto("subserie", 5);
  texto("numero", 20);
  t->AddCampo("dtEmissao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtEntrada", tpDate, 0, 0, "", false, Nulo, false);
  texto("frete", 1);
  texto("remetente", 20);
  texto("cfop", 4);
  valor("valorTotal");
  texto("cstICMS", 3);
  valor("bCalcICMS");
  valor("pAliquICMS");
  valor("vICMS");
  valor("vIsentas");
  valor("vOutras");
  texto("ufColeta", 2);
  texto("codCidadeColeta", 7);
  texto("difAliquotas", 1);
  valor("bCalcDifAliq");
  valor("aliqOrigem");
  valor("aliqInterna");
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  texto("fatura", 1);
  texto("chaveAcesso", 44);
  texto("codInfComplementar", 20);
  valor("bCalcCOFINSPISNCum");
  texto("cstPIS", 2);
  texto("idNatReceitaPIS", 3);
  texto("natReceitaPIS", 255);
  texto("cstCOFINS", 2);
  texto("idNatReceitaCOFINS", 3);
  texto("natReceitaCOFINS", 255);
  texto("cstCredCOFINSPIS", 2);
  texto("natFrete", 2);
  texto("natCredito", 2);
  texto("codIndContPrev", 10);
  return t;
}
