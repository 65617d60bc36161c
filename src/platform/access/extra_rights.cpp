/*
 * Turns a nested table of forms and their controls into one flat list and answers lookups by form
 * and component name. The list is built on the first request and then shared unchanged by later
 * callers. A lookup first strips the class prefix from the form name, so both spellings reach the
 * same entry, and a null result means the control is not in the list.
 */
#include "platform/access/extra_rights.h"

#include <cctype>

namespace access_control {
namespace {

// One source row: several controls that share a group and a form. The pointers refer to string
// literals, which live as long as the program, so rows can be copied freely.
struct TGrupoForm {
  const char* Grupo;
  const char* Form;
  std::vector<std::pair<const char*, const char*>> Controles;
};

// Expands each row into one entry per control, keeping the order of the table. The two "CFOPs"
// rows, for example, give 1 + 3 = 4 entries: fchCFOP/BtnOk, then lstCFOP with BtnAdd, BtnEdit and
// BtnDelete.
std::vector<TControleExtra> Montar() {
  const std::vector<std::pair<const char*, const char*>> lista = {
      {"BtnAdd", "Adicionar"}, {"BtnEdit", "Editar"}, {"BtnDelete", "Apagar"}};
  const std::vector<std::pair<const char*, const char*>> salvar = {{"BtnOk", "Salvar"}};
  // Form and component together are the key by which the rights window ticks and records a
  // control, so changing either one here detaches the entry from rights recorded under the old
  // pair. Group and caption only label the tree there.
  const std::vector<TGrupoForm> grupos = {
      {"Operadores por Setor", "fchOperadores", salvar},
      {"Operadores por Setor", "lstOperadores", lista},
      {"AIDFs", "fchAIDF", salvar},
      {"AIDFs", "lstAIDF", lista},
      {"CFOPs", "fchCFOP", salvar},
      {"CFOPs", "lstCFOP", lista},
      {"Grupos de Produtos", "fchGrupoProdutos", salvar},
      {"Grupos de Produtos", "lstGrupoProdutos",
       {{"BtnAdd", "Adicionar"}, {"BtnEdit", "Editar"}, {"BtnDelete", "Apagar"}, {"Button1", "Ajuste por Grupo"}}},
      {"Movimentação do Estoque", "fchMovimentacaoNFe", {{"BtnOk", "Salvar Item"}}},
      {"Movimentação do Estoque", "fmdMovimentacaoNFe",
       {{"BtnAdd", "Adicionar Item"},
        {"BtnEdit", "Editar Item"},
        {"BtnDelete", "Apagar Item"},
        {"BtnOk", "Salvar"},
        {"btnNFe", "Gerar NFe"}}},
      {"Movimentação do Estoque", "lstMovimentacaoNFe",
       {{"BtnAdd", "Adicionar"},
        {"BtnEdit", "Editar"},
        {"BtnDelete", "Apagar"},
        {"btnNFe", "Gerar NFe"},
        {"BitBtn2", "Cancelar NFe"},
        {"BitBtn4", "Carta Correção"},
        {"btnConverterEmNFe", "Conv. em NFe"},
        {"cxbDuplicarNFe", "Duplicar NFe"}}},
      {"Natureza de Operação", "fchNaturezaOperacao", salvar},
      {"NCM", "fchNCM", salvar},
      {"Setores", "fchSetores", salvar},
      {"Setores", "lstSetores", lista},
      {"Formas de Pagamento", "fchTipoPg", salvar},
      {"Formas de Pagamento", "lstTipoPg", lista},
      {"Plano de Vendas", "lstPlanoVendas", lista},
      {"Tabelas de Preços", "lstTabelaPrecos",
       {{"BtnAdd", "Adicionar"}, {"BtnEdit", "Editar"}, {"BtnDelete", "Apagar"}, {"Button1", "Ajuste por Tabela"}}},
      {"Autorização de USO/CONSUMO", "frmSocilitacaoAutorizacao",
       {{"BitBtn2", "Autorizar Solicitação"},
        {"BitBtn3", "Negar Solicitação"},
        {"BitBtn4", "Cancelar Solicitação"},
        {"BitBtn5", "Negar Item Solicitação"},
        {"BitBtn6", "Autorizar Item Solicitação"},
        {"btnAlterarQtde", "Alterar Qtde de Item Solicitação"}}},
      {"Gerar Comissão de Vendedor", "frmGerarComissao", {{"BitBtn1", "Gerar Comissão"}, {"BtnPrint", "Imprimir"}}},
      {"Fornecedor por Produto", "fchFornecedorProduto", salvar},
      {"Fornecedor por produto", "lstFornecedorProduto", lista},
      {"Pessoas", "fchPessoas", {{"BtnOk", "Salvar"}, {"tsFuncionario", "Funcionário"}, {"tsCreditos", "Créditos"}}},
      {"Lista de Pessoas", "lstPessoas",
       {{"BtnAdd", "Adicionar"}, {"BtnEdit", "Editar"}, {"BtnDelete", "Apagar"}, {"BitBtn1", "Produtos"}}},
      {"Finalizar Venda Balção", "frmFinalizaVendaBalcao",
       {{"edtpAcrescimo", "Percentual de Acréscimo"},
        {"edtvAcrescimo", "Valor de Acréscimo"},
        {"edtpDesconto", "Percentual de Desconto"},
        {"edtvDesconto", "Valor de Desconto"}}},
      {"Venda Balcão", "frmVendaBalcao", {{"BtnCacelaItem", "Cancelar Item"}, {"BtnCancel", "Cancelar Venda"}}},
      {"Produtos", "fchProdutos", {{"BtnOk", "Salvar"}, {"cxbDuplicarProduto", "Duplicar Produto"}}},
      {"Categorias", "lstCategorias", lista},
      {"Categorias", "fchCategorias", salvar},
      {"Ficha de Código de Barras", "fchCodigoBarras", salvar},
      {"Marcas", "lstMarcas", lista},
      {"Marcas", "fchMarcas", salvar},
      {"Lista de Produtos", "lstProtudos",
       {{"BtnAdd", "Adicionar"},
        {"BtnEdit", "Editar"},
        {"BtnDelete", "Apagar"},
        {"BitBtn1", "Fornecedores"},
        {"BtnLocalizar", "Buscar"},
        {"BtnPrint", "Imprimir"}}},
      {"Exportação para o Fortes", "frmFortes", {{"AjusteInventario", "Ajuste do Inventário"}}},
  };
  std::vector<TControleExtra> saida;
  // The literals become std::string here, so the finished entries own their text and no longer
  // depend on the rows.
  for (const auto& g : grupos)
    for (const auto& [componente, caption] : g.Controles) saida.push_back({g.Grupo, g.Form, componente, caption});
  return saida;
}

}  // namespace

// The local static is initialised once, on the first call, and nothing changes the vector
// afterwards. References to it and pointers to its entries therefore stay valid until the program
// ends.
const std::vector<TControleExtra>& ControlesExtras() {
  static const std::vector<TControleExtra> controles = Montar();
  return controles;
}

// Drops the "T" only when a lowercase letter follows, which keeps names that merely begin with a
// capital T: "TfrmFortes" becomes "frmFortes", while "TOTAL" and a lone "T" come back unchanged.
std::string NomeFormSemClasse(const std::string& nomeForm) {
  // The size test guards the second character, and the cast is needed because std::islower is
  // undefined for negative char values such as accented letters.
  if (nomeForm.size() > 1 && nomeForm[0] == 'T' && std::islower(static_cast<unsigned char>(nomeForm[1])))
    return nomeForm.substr(1);
  return nomeForm;
}

// Scans the list in order and compares exactly, including case; only the form name is normalised,
// not the component. "TfchNCM" with "BtnOk" finds an entry, "TfchNCM" with "BtnAdd" gives null.
// The pointer leads into the shared list, so the caller must not delete it.
const TControleExtra* FindControleExtra(const std::string& nomeForm, const std::string& componente) {
  const std::string form = NomeFormSemClasse(nomeForm);
  for (const auto& c : ControlesExtras())
    if (c.NomeForm == form && c.Componente == componente) return &c;
  return nullptr;
}

}  // namespace access_control
