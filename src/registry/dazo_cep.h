#pragma once
// TDAZoCEP: the address of a postal code (CEP), or the CEPs of a street, from one of several public postal-code
// services chosen by WebService. Each service has a back-end that builds its request and reads its answer into
// Enderecos; OnBuscaEfetuada follows every answer that was read. Failures raise EDAZoCEPException or the HTTP
// client's error, and leave Enderecos empty.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfe/http_client.h"
#include "platform/rtl/exception.h"

class EDAZoCEPException : public Exception {
 public:
  using Exception::Exception;
};

struct TDAZoCEPEndereco {
  std::string CEP, Tipo_Logradouro, Logradouro, Complemento, Bairro, Municipio, UF, IBGE_Municipio;
  std::string Altitude, Latitude, Longitude;
  std::string IBGE_UF() const { return IBGE_Municipio.substr(0, 2); }
};

// Owns its addresses.
class TDAZoCEPEnderecos {
 public:
  TDAZoCEPEndereco& New();
  void Add(std::unique_ptr<TDAZoCEPEndereco> endereco) { fItens.push_back(std::move(endereco)); }
  TDAZoCEPEndereco& Objects(int indice) const { return *fItens.at(static_cast<size_t>(indice)); }
  int Count() const { return static_cast<int>(fItens.size()); }
  void Clear() { fItens.clear(); }

 private:
  std::vector<std::unique_ptr<TDAZoCEPEndereco>> fItens;
};

enum class TDAZoCEPWebService {
  wsNenhum, wsBuscarCep, wsCepLivre, wsRepublicaVirtual, wsBases4you, wsRNSolucoes, wsKingHost, wsByJG,
  wsCorreios, wsDevMedia, wsViaCep, wsCorreiosSIGEP, wsCepAberto, wsWSCep
};

class TDAZoCEP;

// The base of the back-ends: both searches raise "not implemented" naming the class.
class TDAZoCEPWSClass {
 public:
  explicit TDAZoCEPWSClass(TDAZoCEP& AOwner) : fOwner(AOwner) {}
  virtual ~TDAZoCEPWSClass() = default;
  virtual void BuscarPorCEP(const std::string& ACEP);
  virtual void BuscarPorLogradouro(const std::string& AMunicipio, const std::string& ATipo_Logradouro,
                                   const std::string& ALogradouro, const std::string& AUF,
                                   const std::string& ABairro);
  virtual const char* ClassName() const { return "TDAZoCEPWSClass"; }
  // The service address (the owner's EnderecoServico).
  std::string URL() const;

 protected:
  TDAZoCEP& fOwner;
  std::string FCepBusca;
  // The owner's event, with this back-end as sender.
  void BuscaEfetuada();
  void ExigirChave() const;
  void ExigirConta() const;
};

class TDAZoCEP : public TDAZoHTTP {
 public:
  TDAZoCEP();
  ~TDAZoCEP() override;

  TDAZoCEPWebService WebService() const { return fWebService; }
  // Another value replaces the back-end; the same value keeps it.
  void SetWebService(TDAZoCEPWebService value);
  std::string URL() const { return fWS->URL(); }
  TDAZoCEPWSClass& WS() const { return *fWS; }

  // The selected service's address (a setting of the installation).
  std::string EnderecoServico;
  std::string ChaveAcesso;
  std::string Usuario;
  std::string Senha;
  bool PesquisarIBGE = true;
  std::function<void(TDAZoCEPWSClass& sender)> OnBuscaEfetuada;

  TDAZoCEPEnderecos& Enderecos() { return fEnderecos; }

  int BuscarPorCEP(const std::string& ACEP);
  int BuscarPorLogradouro(const std::string& AMunicipio, const std::string& ATipo_Logradouro,
                          const std::string& ALogradouro, const std::string& AUF, const std::string& ABairro);

 private:
  TDAZoCEPWebService fWebService = TDAZoCEPWebService::wsNenhum;
  std::unique_ptr<TDAZoCEPWSClass> fWS;
  TDAZoCEPEnderecos fEnderecos;
};
