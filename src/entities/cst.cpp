/*
 * Builds the pick lists of Brazilian fiscal codes from literal text, without touching the
 * database. The ICMS and the two PIS/COFINS lists ask RegimeNormal, which reads the global company
 * record at the moment of the call; the others are the same for every company. The company record
 * therefore has to be loaded before those three are requested, and a form that keeps a list across
 * a change of regime goes on showing the old choices. The codes are text with leading zeros, so
 * "01" must not pass through a number on its way to or from an item.
 */
#include "entities/cst.h"

#include "base/empresa.h"

namespace {

// Evaluated afresh on each call and not cached, so a change of the company's data shows in the
// next list built. A CRT of 0 also gives false and so leads to the Simples Nacional choices.
bool RegimeNormal() { return DadosEmpresa.CRT == 3; }

}  // namespace

// The two regimes use separate code sets for the same tax: two digits under the normal regime,
// three under Simples Nacional. No code is in both, so a code saved under one regime finds no item
// after the company moves to the other; a stored "00", for example, has no match in the second
// list.
std::vector<std::string> TCst::Icms() {
  if (RegimeNormal())
    return {
      "[00] Tributada integralmente",
      "[10] Tributada e com cobrança do ICMS por substituição tributária",
      "[20] Com redução de base de cálculo",
      "[30] Isenta ou não tributada e com cobrança do ICMS por substituição tributária",
      "[40] Isenta",
      "[41] Não tributa",
      "[50] Suspensão",
      "[60] Cobrado anteriormente por substituição tributária",
      "[70] Com redução de base de cálculo e cobrança do ICMS por substituição tributária",
      "[90] Outros",
    };
  // The codes 201 to 203 repeat 101 to 103 with ICMS by substitution added, so 102 and 202 differ
  // only in that charge. Choosing between them depends on the substitution, not on the credit.
  return {
      "[101] Tributada pelo Simples Nacional com permissão de crédito",
      "[102] Tributada pelo Simples Nacional sem permissão de crédito",
      "[103] Isenção do Simples Nacional para faixa de receita bruta",
      "[201] Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por Substituição Tributária",
      "[202] Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por Substituição Tributária",
      "[203] Isenção do Simples Nacional para faixa de receita bruta e com cobrança do ICMS por Substituição Tributária",
      "[300] Imune",
      "[400] Não tributada pelo Simples Nacional",
      "[500] ICMS cobrado anteriormente por substituição tributária (substituido) ou por antecipação",
      "[900] Outros",
  };
}

// The origin is a single digit of its own, independent of the ICMS code and of the regime. Three
// items split national goods by import content: 40% falls under 5, 55% under 3 and 75% under 8,
// although the text of 3, read alone, would cover 75% as well.
std::vector<std::string> TCst::Origem() {
  return {
      "[0] Nacional",
      "[1] Importação direta",
      "[2] Estrangeira adquirida no mercado interno",
      "[3] Nacional, mercadoria ou bem com Conteúdo de Importação superior a 40%",
      "[4] Nacional, cuja produção tenha sido feita em conformidade com os processos produtivos básicos de que tratam o Decreto-Lei nº 288/67 e as Leis nºs 8.248/91, 8.387/91, 10.176/01 e 11.484/07",
      "[5] Nacional, mercadoria ou bem com Conteúdo de Importação inferior ou igual a 40%",
      "[6] Importação direta, sem similar nacional, constante em lista CAMEX",
      "[7] Estrangeira, dquirida no mercado interno, sem similar nacional, constante em lista CAMEX",
      "[8] Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70% (setenta por cento)",
  };
}

// The tens digit tells the kind of credit: 5 an ordinary one, 6 a presumed one, 7 none. From 0 to
// 6 the last digit names the same revenue in the first two groups, so 53 and 63 both stand for
// taxed and untaxed revenue in the domestic market.
std::vector<std::string> TCst::CstPisCofinsEntrada() {
  std::vector<std::string> itens = {
      "[50] Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
      "[51] Operação com Direito a Crédito – Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno",
      "[52] Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação",
      "[53] Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
      "[54] Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação",
      "[55] Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
      "[56] Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
      "[60] Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
      "[61] Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno",
      "[62] Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação",
      "[63] Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
      "[64] Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação",
      "[65] Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
      "[66] Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
      "[67] Crédito Presumido - Outras Operações",
      "[70] Operação de Aquisição sem Direito a Crédito",
      "[71] Operação de Aquisição com Isenção",
      "[72] Operação de Aquisição com Suspensão",
      "[73] Operação de Aquisição a Alíquota Zero",
      "[74] Operação de Aquisição sem Incidência da Contribuição",
      "[75] Operação de Aquisição por Substituição Tributária",
      "[98] Outras Operações de Entrada",
  };
  // Added after the fixed items so that the codes stay in ascending order. Under the normal regime
  // the list ends at "[98]" with 22 items; otherwise it has 23.
  if (!RegimeNormal()) itens.push_back("[99] Outras Operações");
  return itens;
}

// These codes run from 01 to 49 and do not overlap the entry list, except for 99, which both lists
// gain outside the normal regime. A stored 99 alone therefore does not tell an entry from an exit;
// the direction of the movement has to be known from elsewhere.
std::vector<std::string> TCst::CstPisCofinsSaida() {
  std::vector<std::string> itens = {
      "[01] Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))",
      "[02] Operação Tributável (base de cálculo = valor da operação (alíquota diferenciada))",
      "[04] Operação Tributável (tributação monofásica (alíquota zero))",
      "[06] Operação Tributável (alíquota zero)",
      "[07] Operação Isenta da Contribuição",
      "[08] Operação Sem Incidência da Contribuição",
      "[09] Operação com Suspensão da Contribuição",
      "[49] Outras Operações de Saída",
  };
  // The same rule as in the entry list: with CRT 3 the last choice is "[49]", with another value
  // it is "[99]".
  if (!RegimeNormal()) itens.push_back("[99] Outras Operações");
  return itens;
}

// A classification of the contribution itself, not of an item's tax situation, though it uses the
// same two-digit form. "01" here is the basic non-cumulative rate, in the PIS/COFINS exit list a
// taxable operation and in the IPI entry list a zero-rated entry, so a code means something only
// together with the list it was chosen from.
std::vector<std::string> TCst::CodigoContribuicao() {
  return {
      "[01] Contribuição não-cumulativa apurada a alíquota básica",
      "[02] Contribuição não-cumulativa apurada a alíquotas diferenciadas",
      "[03] Contribuição não-cumulativa apurada a alíquota por unidade de medida de produto",
      "[04] Contribuição não-cumulativa apurada a alíquota básica – Atividade Imobiliária",
      "[31] Contribuição apurada por substituição tributária",
      "[32] Contribuição apurada por substituição tributária – Vendas à Zona Franca de Manaus",
      "[51] Contribuição cumulativa apurada a alíquota básica",
      "[52] Contribuição cumulativa apurada a alíquotas diferenciadas",
      "[53] Contribuição cumulativa apurada a alíquota por unidade de medida de produto",
      "[54] Contribuição cumulativa apurada a alíquota básica – Atividade Imobiliária",
      "[70] Contribuição apurada da Atividade Imobiliária - RET",
      "[71] Contribuição apurada de SCP – Incidência Não Cumulativa",
      "[72] Contribuição apurada de SCP – Incidência Cumulativa",
      "[99] Contribuição para o PIS/Pasep – Folha de Salários",
  };
}

// The first digit names the revenue the credit is tied to (1 taxed, 2 untaxed, 3 export) and the
// last two the source of the credit. Thus 208 is an import credit on untaxed revenue and 308 the
// same on exports. Real-estate activity, 109, exists only in the first group. Codes such as 101
// and 202 are also in the Simples Nacional ICMS list with an unrelated meaning.
std::vector<std::string> TCst::CodigoCredito() {
  return {
      "[101] Crédito vinculado à receita tributada no mercado interno – Alíquota Básica",
      "[102] Crédito vinculado à receita tributada no mercado interno – Alíquotas Diferenciadas",
      "[103] Crédito vinculado à receita tributada no mercado interno – Alíquota por Unidade de Produto",
      "[104] Crédito vinculado à receita tributada no mercado interno – Estoque de Abertura",
      "[105] Crédito vinculado à receita tributada no mercado interno – Aquisição Embalagens para revenda",
      "[106] Crédito vinculado à receita tributada no mercado interno – Presumido da Agroindústria",
      "[108] Crédito vinculado à receita tributada no mercado interno – Importação",
      "[109] Crédito vinculado à receita tributada no mercado interno – Atividade Imobiliária",
      "[199] Crédito vinculado à receita tributada no mercado interno – Outros",
      "[201] Crédito vinculado à receita não tributada no mercado interno – Alíquota Básica",
      "[202] Crédito vinculado à receita não tributada no mercado interno – Alíquotas Diferenciadas",
      "[203] Crédito vinculado à receita não tributada no mercado interno – Alíquota por Unidade de Produto",
      "[204] Crédito vinculado à receita não tributada no mercado interno – Estoque de Abertura",
      "[205] Crédito vinculado à receita não tributada no mercado interno – Aquisição Embalagens para revenda",
      "[206] Crédito vinculado à receita não tributada no mercado interno – Presumido da Agroindústria",
      "[208] Crédito vinculado à receita não tributada no mercado interno – Importação",
      "[299] Crédito vinculado à receita não tributada no mercado interno – Outros",
      "[301] Crédito vinculado à receita de exportação – Alíquota Básica",
      "[302] Crédito vinculado à receita de exportação – Alíquotas Diferenciadas",
      "[303] Crédito vinculado à receita de exportação – Alíquota por Unidade de Produto",
      "[304] Crédito vinculado à receita de exportação – Estoque de Abertura",
      "[305] Crédito vinculado à receita de exportação – Aquisição Embalagens para revenda",
      "[306] Crédito vinculado à receita de exportação – Presumido da Agroindústria",
      "[308] Crédito vinculado à receita de exportação – Importação",
      "[399] Crédito vinculado à receita de exportação – Outros",
  };
}

// Entry codes stay below 50 and exit codes start there, so unlike the PIS/COFINS lists a stored
// IPI code tells the direction by itself.
std::vector<std::string> TCst::CstIpiEntrada() {
  return {
      "[00] Entrada com recuperação de crédito",
      "[01] Entrada tributada com alíquota zero",
      "[03] Entrada não-tributada",
      "[04] Entrada imune",
      "[05] Entrada com suspensão",
      "[49] Outras entradas",
  };
}

// An exit code lies 50 above its entry counterpart: a zero rate is 01 on entry and 51 on exit,
// immunity 04 and 54, and the remaining cases 49 and 99.
std::vector<std::string> TCst::CstIpiSaida() {
  return {
      "[50] Saída tributada",
      "[51] Saída tributada com alíquota zero",
      "[52] Saída isenta",
      "[53] Saída não-tributada",
      "[54] Saída imune",
      "[55] Saída com suspensão",
      "[99] Outras saídas",
  };
}
