/*
 * Stores and restores a grid's layout text per operator, form and grid object name. Both public
 * functions validate their arguments, read the stored layouts through the same helper and report
 * through retorno instead of raising database errors. Success is set by Sucesso alone, at the end
 * of each path that worked; every other return leaves the cleared result with a message.
 */
#include "database/forms/grid_layout.h"

#include <memory>

#include "persistence/config_form_blo.h"
#include "platform/rtl/text.h"
#include "platform/ui/data_grid.h"

namespace {

// True means stop. Only the first failed check is reported, and operator 0 is accepted.
bool Recusa(int32_t idOperador, const std::string& nomeForm, const ui::TDataGrid* grid, TReturnBoolean& retorno) {
  retorno.Clear();
  if (idOperador < 0) retorno.Mensage = "Informe o operador do sistema";
  else if (Trim(nomeForm).empty()) retorno.Mensage = "Informe o nome do Form";
  else if (!grid) retorno.Mensage = "Informe a grid";
  return !retorno.Mensage.empty();
}

// The stored layouts of the grid; the list is the caller's, none after a failure (reported in retorno).
std::unique_ptr<TObjLstDto<TConfigFormDto>> Ler(TConfigFormBlo& blo, int32_t idOperador, const std::string& nomeForm,
                                                const ui::TDataGrid& grid, TReturnBoolean& retorno) {
  TReturnObjLstDto<TConfigFormDto> lido = blo.Select(idOperador, nomeForm, grid.objectName().toStdString());
  // The list is taken before the error test, so the unique_ptr frees it on the failure path too.
  std::unique_ptr<TObjLstDto<TConfigFormDto>> lista = lido.Take();
  if (lido.HasError) {
    retorno.Mensage = lido.Mensage;
    return nullptr;
  }
  return lista;
}

void Sucesso(TReturnBoolean& retorno) {
  retorno.HasError = false;
  retorno.Value = true;
}

}  // namespace

void RestaurarLayoutGrid(int32_t idOperador, const std::string& nomeForm, ui::TDataGrid* grid,
                         TReturnBoolean& retorno, db::TConnection& conexao) {
  if (Recusa(idOperador, nomeForm, grid, retorno)) return;
  // Kept because RestoreLayout may fail after changing part of the grid; the handler below then
  // puts this text back.
  const std::string original = grid->LayoutText();
  try {
    TConfigFormBlo blo(conexao);
    auto lista = Ler(blo, idOperador, nomeForm, *grid, retorno);
    if (!lista) return;
    // No stored layout counts as success and leaves the grid as it is. Of several, the first is
    // used.
    if (lista->Count() > 0) grid->RestoreLayout(lista->Items(0)->Config->Value());
    Sucesso(retorno);
  } catch (const std::exception& e) {
    retorno.Mensage = e.what();
    try {
      grid->RestoreLayout(original);
    } catch (const std::exception&) {
      // The grid's own text always reads back.
    }
  }
}

void SalvarLayoutGrid(int32_t idOperador, const std::string& nomeForm, ui::TDataGrid* grid, TReturnBoolean& retorno,
                      db::TConnection& conexao) {
  if (Recusa(idOperador, nomeForm, grid, retorno)) return;
  try {
    TConfigFormBlo blo(conexao);
    auto lista = Ler(blo, idOperador, nomeForm, *grid, retorno);
    if (!lista) return;
    // Owns the DTO only when nothing is stored; otherwise the list owns it. blo receives a bare
    // pointer, so novo and lista must both stay alive until Post() has returned.
    std::unique_ptr<TConfigFormDto> novo;
    TConfigFormDto* dto = lista->Count() > 0 ? lista->Items(0) : (novo = std::make_unique<TConfigFormDto>()).get();
    blo.SetDto(dto);
    dto->Modulo->SetValue(kModuloConfigForm);
    // Operator, form and object name are the values Ler searches by, so they must be written
    // exactly as they are passed there for the next read to find this layout.
    dto->IdOperador->SetValue(idOperador);
    dto->Form->SetValue(nomeForm);
    dto->Objeto->SetValue(grid->objectName().toStdString());
    dto->Config->SetValue(grid->LayoutText());
    const TReturnBoolean gravado = blo.Post();
    if (gravado.HasError) {
      retorno.Mensage = gravado.Mensage;
      return;
    }
    Sucesso(retorno);
  } catch (const std::exception& e) {
    retorno.Mensage = e.what();
  }
}
