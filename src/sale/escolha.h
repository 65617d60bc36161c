#pragma once
// The chooser through which the look-up shows a list of rows to the operator: the product list and the
// stock-location picker. The windows install the Qt one at start; tests install a scripted one.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace db {
class TConnection;
}

// The window that asks, as an opaque handle; the Qt chooser parents its dialogs to it.
struct TDonoJanela;

// One row, its columns by name in query order.
class TLinhaEscolha {
 public:
  void Add(std::string nome, Variant valor);
  bool Tem(std::string_view nome) const;
  // Names compare without letter case; a null value when the column is absent.
  const Variant& Valor(std::string_view nome) const;
  bool Vazia() const { return fColunas.empty(); }
  const std::vector<std::pair<std::string, Variant>>& Colunas() const { return fColunas; }

 private:
  std::vector<std::pair<std::string, Variant>> fColunas;
};

enum class TTipoEscolha { teListaAuxiliar, teTabelaEstoque };

struct TPedidoEscolha {
  TTipoEscolha Tipo = TTipoEscolha::teListaAuxiliar;
  TDonoJanela* Dono = nullptr;
  db::TConnection* Conector = nullptr;
  std::string Titulo;
  // Every quoted "%%" stands for the operator's search, which the chooser binds as a LIKE pattern.
  std::string SQL;
  // The query's other :name parameters.
  std::vector<std::pair<std::string, Variant>> Parametros;
  std::vector<std::string> Ocultos;
  // Rows whose "Estoque" is 0 or below are highlighted.
  bool RealcarEstoqueZero = false;
  // The list stays empty until the operator types a search.
  bool EmBranco = false;
};

// One list shown to the operator.
class IEscolha {
 public:
  virtual ~IEscolha() = default;
  // Runs the query with no search typed: at most ten rows.
  virtual std::vector<TLinhaEscolha> Abrir() = 0;
  // Shows the list modally: the chosen row; an empty row when the operator confirmed an empty list; nothing
  // when cancelled.
  virtual std::optional<TLinhaEscolha> Escolher() = 0;
};

class IEscolhedor {
 public:
  virtual ~IEscolhedor() = default;
  virtual std::unique_ptr<IEscolha> Criar(const TPedidoEscolha& pedido) = 0;
};

// Null removes the installed chooser.
void SetEscolhedor(std::shared_ptr<IEscolhedor> escolhedor);
// Raises Exception "Seletor de listas não instalado." when none is installed.
IEscolhedor& Escolhedor();

// Installs a chooser for the lifetime of the scope and puts the previous one back.
class TEscolhedorScope {
 public:
  explicit TEscolhedorScope(std::shared_ptr<IEscolhedor> escolhedor);
  ~TEscolhedorScope();
  TEscolhedorScope(const TEscolhedorScope&) = delete;
  TEscolhedorScope& operator=(const TEscolhedorScope&) = delete;

 private:
  std::shared_ptr<IEscolhedor> fAnterior;
};
