#pragma once
// TDAZoIBPTax: the IBPT approximate-tax table (federal, state and municipal percentages per NCM, NBS or
// service code) loaded from a file, a stream, a list of lines or a download address; searched, exported in
// five formats, and the IBPT web API queried for one product or service.
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "dfe/http_client.h"
#include "dfe/object_list.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

class EDAZoIBPTax : public Exception {
 public:
  using Exception::Exception;
};

enum class TDAZoIBPTaxTabela { tabNCM = 0, tabNBS = 1, tabLST = 2 };

enum class TDAZoIBPTaxExporta { exTXT = 0, exCSV = 1, exDSV = 2, exXML = 3, exHTML = 4 };

class TDAZoIBPTaxRegistro {
 public:
  TDAZoIBPTaxTabela Tabela = TDAZoIBPTaxTabela::tabNCM;
  std::string Excecao;
  std::string NCM;
  std::string Descricao;
  double Estadual = 0;
  double FederalNacional = 0;
  double FederalImportado = 0;
  double Municipal = 0;
};

class TDAZoIBPTaxRegistros : public ROVUrAvorizAvod<TDAZoIBPTaxRegistro> {
 public:
  // A new record, appended and returned.
  TDAZoIBPTaxRegistro* New();
};

// What the product and the service answers share; the answer's names are these without letter case.
struct TDAZoIBPTaxRespostaDTO {
  std::string Codigo;
  std::string UF;
  std::string Descricao;
  double Nacional = 0;
  double Estadual = 0;
  double Municipal = 0;
  double Importado = 0;
  TDateTime VigenciaInicio = 0;
  TDateTime VigenciaFim = 0;
  std::string Chave;
  std::string Versao;
  std::string Fonte;
  double Valor = 0;
  Currency ValorTributoNacional;
  Currency ValorTributoEstadual;
  Currency ValorTributoMunicipal;
  Currency ValorTributoImportado;
  // The answer as received.
  std::string JSON;
};

struct TDAZoIBPTaxProdutoDTO : TDAZoIBPTaxRespostaDTO {
  int EX = 0;
};

struct TDAZoIBPTaxServicoDTO : TDAZoIBPTaxRespostaDTO {
  std::string Tipo;
};

using TDAZoIBPTaxErroImportacao = std::function<void(const std::string& ALinha, const std::string& AErro)>;

class TDAZoIBPTax : public TDAZoHTTP {
 public:
  TDAZoIBPTax() = default;

  // The IBPT web API; the request paths follow it.
  static constexpr const char* kURLAPIPadrao = "https://apidoni.ibpt.org.br";

  const std::vector<std::string>& Arquivo() const { return FArquivo; }
  void SetArquivo(std::vector<std::string> value) { FArquivo = std::move(value); }
  std::string URLDownload;
  TDateTime VigenciaInicio() const { return FVigenciaInicio; }
  TDateTime VigenciaFim() const { return FVigenciaFim; }
  const std::string& ChaveArquivo() const { return FChaveArquivo; }
  const std::string& VersaoArquivo() const { return FVersaoArquivo; }
  std::string Fonte;
  std::string Token;
  std::string CNPJEmpresa;
  std::string URLAPI = kURLAPIPadrao;
  TDAZoIBPTaxErroImportacao OnErroImportacao;

  TDAZoIBPTaxRegistros& Itens() { return FItens; }
  const TDAZoIBPTaxRegistros& Itens() const { return FItens; }

  // A blank name loads what Arquivo holds, downloading from URLDownload when it holds nothing.
  bool AbrirTabela(const std::string& AFileName = "");
  // The stream's bytes: UTF-8 or UTF-16 with a byte-order mark, else Windows-1252.
  bool AbrirTabela(std::istream& AConteudoArquivo);
  // EReadError for a missing list.
  bool AbrirTabela(const std::vector<std::string>* AConteudoArquivo);
  bool DownloadTabela();

  // The first record of that code, EX and kind; nullptr when there is none.
  TDAZoIBPTaxRegistro* Procurar(const std::string& ACodigo, const std::string& AEX, TDAZoIBPTaxTabela ATabela,
                                bool BuscaParcial = false);
  // The first record of that code, whatever its EX and kind; the out arguments stay as they were when none.
  bool Procurar(const std::string& ACodigo, std::string& ex, std::string& descricao, int& tabela, double& aliqFedNac,
                double& aliqFedImp, double& aliqEstadual, double& aliqMunicipal, bool BuscaParcial = false);

  void Exportar(const std::string& AArquivo, TDAZoIBPTaxExporta ATipo);
  void Exportar(const std::string& AArquivo, const std::string& ADelimitador, bool AQuoted);

  TDAZoIBPTaxProdutoDTO API_ConsultarProduto(const std::string& ANCM, const std::string& AUF, int AExcecao,
                                             const std::string& ACodigoProprio, const std::string& ADescricaoProduto,
                                             const std::string& AUnidadeMedida, double AValorUnitario,
                                             const std::string& AGtin);
  TDAZoIBPTaxServicoDTO API_ConsultarServico(const std::string& ANBS_LC116, const std::string& AUF,
                                             const std::string& ADescricaoServico, const std::string& AUnidadeMedida,
                                             double AValorUnitario);

 private:
  // Reads the lines of Arquivo into the records; the number of records.
  int CarregarArquivo();
  void VerificarTabelaAberta() const;
  void GravarExportacao(const std::string& AArquivo, const std::string& texto, bool criarPasta) const;
  std::string TextoDelimitado(const std::string& ADelimitador, bool AQuoted) const;
  std::string TextoTXT() const;
  std::string TextoXML() const;
  std::string TextoHTML() const;
  void VerificarConfiguracaoAPI() const;
  using TParametros = std::vector<std::pair<std::string, std::string>>;
  // GET of the path with token, CNPJ, code, UF and the further query values in that order; the answer.
  std::string ConsultarAPI(const std::string& caminho, const std::string& codigo, const std::string& uf,
                           const TParametros& parametros);

  std::vector<std::string> FArquivo;
  std::string FChaveArquivo;
  std::string FVersaoArquivo;
  TDAZoIBPTaxRegistros FItens;
  TDateTime FVigenciaFim = 0;
  TDateTime FVigenciaInicio = 0;
};
