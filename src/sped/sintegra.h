#pragma once
// The SINTEGRA file of one period (agreement ICMS 57/95): fixed-width records of 126 characters in Windows-1252,
// the company (10, 11), the NF-e with their items (50, 54), the fiscal printers' reductions (60M, 60A, 60D), the
// products moved (75) and the counters per record type (90). The records go to the file as they are made, counted
// for record 90, and the file takes its name at the end. Any failure raises "TSINTEGRA.Salvar" + CR + the failing
// record's "TSINTEGRA.RegNN" + CR + the cause, and no file is written.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

class Variant;
namespace db {
class TConnection;
class TQuery;
}
namespace efd {
class TArquivoEmCurso;
}

namespace sintegra {

// The width of every record, in bytes of the file's code page.
constexpr size_t kTamanhoRegistro = 126;

// One counter of record 90: a record type and its number of lines.
class TReg90 {
 public:
  TReg90(std::string registro, int64_t quantidade) : Registro(std::move(registro)), Quantidade(quantidade) {}
  std::string Registro;
  int64_t Quantidade;
};

// One record being built field by field; the widths count Windows-1252 bytes. A negative amount is refused with
// the document's name, since the numeric fields carry no sign.
class TRegistro {
 public:
  explicit TRegistro(std::string documento) : fDocumento(std::move(documento)) { fLinha.reserve(kTamanhoRegistro); }

  // Text: left-aligned, blank-filled and cut; control characters become blanks, characters the code page
  // lacks "?".
  TRegistro& X(std::string_view texto, size_t largura);
  // Text right-aligned and blank-filled on the left.
  TRegistro& XDireita(std::string_view texto, size_t largura);
  // Number given as its characters: zero-filled on the left; a longer one keeps its last characters.
  TRegistro& N(std::string_view numero, size_t largura);
  TRegistro& N(int64_t numero, size_t largura);
  // "yyyymmdd".
  TRegistro& Data(TDateTime data);
  // The amount's digits with `decimais` decimals, zero-filled; `campo` names it when it is negative.
  TRegistro& Valor(Currency valor, int decimais, size_t largura, std::string_view campo);

  const AnsiString& Linha() const { return fLinha; }

 private:
  std::string fDocumento;
  AnsiString fLinha;
};

class TSINTEGRA {
 public:
  // Raises "Informe um conector." without a connection; the connection stays the caller's.
  explicit TSINTEGRA(db::TConnection* conector);
  ~TSINTEGRA();
  TSINTEGRA(const TSINTEGRA&) = delete;
  TSINTEGRA& operator=(const TSINTEGRA&) = delete;

  TDateTime DataInicio = 0, DataFim = 0;
  void SetDataInicio(TDateTime valor) { DataInicio = valor; }
  void SetDataFim(TDateTime valor) { DataFim = valor; }
  // Write the fiscal printers' records 60M, 60A and 60D.
  bool GravarDadosECF = true;

  // Writes every record and saves the file (replacing it whole); saida receives the file name once saved. The
  // writer only appends: one instance per file.
  void Salvar(const std::string& arquivo, std::string& saida);

  // The lines the last Salvar wrote, record 90 included.
  int64_t LinhasGravadas() const { return fLinhasGravadas; }
  const std::vector<std::unique_ptr<TReg90>>& Contadores() const { return fContadores; }

 private:
  void Reg10();
  void Reg11();
  // The note of a record 50 or 53, as its first row gives it; `ie` as the records write it.
  struct TNotaCfop {
    std::string nome, cpfCnpj, ie, docProprio, stMov, uf, serie, numero;
    TDateTime data = 0;
  };
  // One CFOP (and rate) of a note: the sums of its items. `peso` orders and groups the CFOPs as the server does.
  struct TSomaCfop {
    std::string peso, cfop;
    bool comAliquota = false;
    Currency pICMS, total, bcICMS, vICMS, outras, bcICMSST, vICMSST;
  };
  // Lines of a record made before the records that go first in the file, waiting on disk.
  struct TEmEspera {
    std::unique_ptr<efd::TArquivoEmCurso> arquivo;
    int64_t linhas = 0;
    void Guardar(const AnsiString& linha);
  };
  // Record 54's note and item.
  struct TNota54 {
    std::string nome, cnpj, serie, numero, cfop;
    Currency frete, seguro, pisCofins, outras;
  };
  struct TItem54 {
    int64_t idItem;
    std::string cfop, cst, idProduto;
    Currency qtde, subTotal, valDesconto, bcICMS, bcICMSST, vIPI, pICMS;
  };
  // Records 50, 53 and 54 from one pass over the NF-e's items, the lines of 53 and 54 kept until their turn.
  void Reg50();
  // Record 53's lines, after the last record 50.
  void Reg53();
  static TRegistro Identificacao(const TNotaCfop& n, const std::string& cfop, const char* tipo);
  // Record 54's lines, the entries' before the exits'; or the first failure met making them.
  void Reg54();
  // A note's record 54 lines, its items in their numbers' order and its expenses under the last one's CFOP.
  static void Itens54(TNota54& n, std::vector<TItem54>& itens, TEmEspera& espera);
  // The waiting lines to the file, counted under `registro`.
  void Copiar(TEmEspera& espera, const char* registro);
  void Reg60M();
  void Reg60A(int64_t idReducao, TDateTime dia, const std::string& numFabricacao);
  void Reg60D(TDateTime dia, const std::string& numFabricacao);
  void Reg75();
  void CalQuantidade();
  void Reg90();
  void AddReg90(const std::string& registro, int64_t quantidade);
  // The line to the file with its CR LF, counted under its record type.
  void Add(const TRegistro& registro) { Add(registro.Linha()); }
  void Add(const AnsiString& linha);

  // The largest value of an item column, NULL while no item had one (read as 0).
  struct TMaximo {
    Currency valor;
    bool presente = false;
    void Com(const Variant& v);
    Currency Valor() const { return presente ? valor : Currency(); }
  };
  // Record 75's rates of one product, gathered from its items as they are read.
  struct TTaxasProduto {
    TMaximo pICMS, pRedICMS, pIPI, bcICMSST;
    // From an item row: its pICMS at `colunaPICMS`, its pRedICMS, pIPI and unit ST base from `colunaTaxas` on.
    void Somar(const db::TQuery& q, int colunaPICMS, int colunaTaxas);
  };

  db::TConnection* fConector;
  efd::TArquivoEmCurso* fArquivo = nullptr;
  TEmEspera fRegistros53, fEntradas54, fSaidas54;
  std::exception_ptr fFalha54;
  int64_t fLinhasGravadas = 0;
  std::vector<std::unique_ptr<TReg90>> fContadores;
  std::map<int64_t, TTaxasProduto> fTaxas;  // by product key
};

}  // namespace sintegra
