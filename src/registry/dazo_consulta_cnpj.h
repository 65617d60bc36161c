#pragma once
// TDAZoConsultaCNPJ: the federal registry page of a CNPJ, which needs a captcha typed by the operator. Captcha
// fetches the image and Consulta posts the query with it on the same HTTP object (the site's cookies go along)
// and reads the answer page by its labels. Failures raise EDAZoConsultaCNPJException or the HTTP client's error.
#include <iosfwd>
#include <string>
#include <vector>

#include "dfe/http_client.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

class EDAZoConsultaCNPJException : public Exception {
 public:
  using Exception::Exception;
};

class TDAZoConsultaCNPJ : public TDAZoHTTP {
 public:
  TDAZoConsultaCNPJ();

  // The site, "https://host[:port]", without the service paths.
  std::string Site;

  // Writes the captcha (PNG) into the stream, positioned at 0.
  void Captcha(std::ostream& stream);
  // The image's bytes.
  std::string Captcha();
  bool Consulta(const std::string& ACNPJ, const std::string& ACaptcha, bool ARemoverEspacosDuplos);
  void Clear();

  std::string CNPJ;
  std::string EmpresaTipo;
  TDateTime Abertura = 0;
  std::string RazaoSocial, Fantasia, Porte, CNAE1;
  std::vector<std::string> CNAE2;
  std::string Endereco, Numero, Complemento, CEP, Bairro, Cidade, UF, Situacao;
  TDateTime DataSituacao = 0;
  std::string NaturezaJuridica, EndEletronico, Telefone, EFR, MotivoSituacaoCad, IBGE_Municipio;
  bool PesquisarIBGE = false;
  std::string IBGE_UF() const { return IBGE_Municipio.substr(0, 2); }
};

// The component's last answer as one text, its lines joined by line feeds.
std::string TextoDaResposta(const TDAZoHTTP& http);
// The lines of an HTML answer: tags removed, empty lines dropped.
std::vector<std::string> LinhasDaPagina(const std::string& html);
// "dd/mm/yyyy" at the start of the trimmed text; 0 when it is none.
TDateTime DataDdMmAaaa(const std::string& texto);
