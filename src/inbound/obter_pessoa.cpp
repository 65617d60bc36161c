/*
 * Finds or registers the persons a note names and returns their keys. The three registering
 * functions share one path: reduce the document to digits, look it up, return the key if found,
 * else clear the object's own record, set one role, fill it from the note and store it. A found
 * person is not changed, so a newer name or address in the note does not reach the registry.
 * Emitter and recipient have their city code checked before the insert; the carrier is stored
 * without an address and skips that check.
 */
#include "inbound/obter_pessoa.h"

#include <memory>

#include "dfe/text_number.h"
#include "entities/ublo_pessoas.h"
#include "nfe/model/nfe_document.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

namespace inbound {

std::string CepOitoDigitos(int cep) {
  if (cep <= 0) return "";
  std::string texto = std::to_string(cep);
  // 1310100 has seven digits and gets one zero in front. The size test also keeps the unsigned 8 -
  // size() from wrapping round for longer numbers.
  return texto.size() >= 8 ? texto : std::string(8 - texto.size(), '0') + texto;
}

namespace {

// Sets all eight roles to N, so it has to run before the caller sets its one role to S.
void PapeisNao(TPessoaDto& p) {
  p.Tpcliente = p.Tpfornecedor = p.Tptransportador = p.Tpfuncionario = p.Tpvendedor = p.Tpcredenciada =
      p.Tpbeneficiario = p.Tpfinanceira = 'N';
}

void Endereco(TPessoaDto& p, const nfe::TEndereco& e) {
  p.Codcidade = e.cMun > 0 ? std::to_string(e.cMun) : "";
  // A note without a country code gets 1058, while a missing city code is stored as an empty text.
  p.Codpais = e.cPais > 0 ? std::to_string(e.cPais) : "1058";
  p.Uf = e.UF;
  p.Cidade = e.xMun;
  p.Bairro = e.xBairro;
  p.Logradouro = e.xLgr;
  p.Numero = e.nro;
  p.Complemento = e.xCpl;
  p.Cep = CepOitoDigitos(e.CEP);
  p.Tel = e.fone;
}

// The city code of an address when the cities table lacks it, else "".
std::string CidadeAusente(db::TConnection& conector, const nfe::TEndereco& e) {
  // An empty result stands for a listed city and also for an address with no code, so an address
  // without one is not refused.
  if (e.cMun <= 0) return "";
  db::TQuery q(conector, "SELECT COUNT(*) FROM cidades WHERE codCidade = :codCidade");
  q.ParamByName("codCidade") = Variant(std::to_string(e.cMun));
  q.Open();
  return q.Field(0).AsInteger() > 0 ? "" : std::to_string(e.cMun);
}

std::string TextoCidadeAusente(const std::string& codigo, const std::string& papel, const std::string& nome) {
  return "A cidade " + codigo + " do " + papel + " " + nome + " não está cadastrada.";
}

}  // namespace

std::string CidadeDoEmitenteAusente(db::TConnection& conector, const nfe::TNFe& nota) {
  ublo_pessoas::TPessoasBlo blo(conector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const std::string documento = ApenasDigitos(nota.Emit.CNPJCPF);
  // An emitter already registered is not checked, since CadastrarFornecedor would return its key
  // without storing the note's address. The empty test comes first so that no lookup runs without
  // a document.
  if (documento.empty() || blo.SelectByCpfCnpj(documento)) return "";
  const std::string codigo = CidadeAusente(conector, nota.Emit.EnderEmit);
  return codigo.empty() ? "" : TextoCidadeAusente(codigo, "emitente", nota.Emit.xNome);
}

int32_t CadastrarFornecedor(db::TConnection& conector, const nfe::TNFe& nota) {
  ublo_pessoas::TPessoasBlo blo(conector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const std::string documento = ApenasDigitos(nota.Emit.CNPJCPF);
  if (TPessoaDto* achada = blo.SelectByCpfCnpj(documento)) return achada->Idpessoa();
  TPessoaDto& p = *registro;
  p.Clear();
  PapeisNao(p);
  p.Tpfornecedor = 'S';
  p.Tipo = 'J';
  p.Status = 'A';
  p.Razaosocial = p.Nomefantasia = nota.Emit.xNome;
  p.Cpfcnpj = documento;
  p.Rgie = nota.Emit.IE;
  p.Im = nota.Emit.IM;
  // Checked before Gravar, so a city the table lacks raises with nothing inserted.
  const std::string cidade = CidadeAusente(conector, nota.Emit.EnderEmit);
  if (!cidade.empty()) throw Exception(TextoCidadeAusente(cidade, "emitente", nota.Emit.xNome));
  Endereco(p, nota.Emit.EnderEmit);
  blo.Gravar();
  // p is the record blo itself works on, so the key is read from it after Gravar has stored it.
  return p.Idpessoa();
}

int32_t ObterPessoa(db::TConnection& conector, const nfe::TNFe& nota) {
  ublo_pessoas::TPessoasBlo blo(conector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const std::string documento = ApenasDigitos(nota.Dest.CNPJCPF);
  if (TPessoaDto* achada = blo.SelectByCpfCnpj(documento)) return achada->Idpessoa();
  TPessoaDto& p = *registro;
  p.Clear();
  // With every role at N, the note's direction picks the one to set: tnSaida gives a customer,
  // another value a supplier.
  PapeisNao(p);
  (nota.Ide.tpNF == tnSaida ? p.Tpcliente : p.Tpfornecedor) = 'S';
  p.Status = 'A';
  p.Razaosocial = p.Nomefantasia = nota.Dest.xNome;
  p.Cpfcnpj = documento;
  p.Rgie = nota.Dest.IE;
  p.Im = nota.Dest.IM;
  p.Email = nota.Dest.Email;
  const std::string cidade = CidadeAusente(conector, nota.Dest.EnderDest);
  if (!cidade.empty()) throw Exception(TextoCidadeAusente(cidade, "destinatário", nota.Dest.xNome));
  Endereco(p, nota.Dest.EnderDest);
  // Eleven digits, the length of a CPF, give F; another length, such as the 14 of a CNPJ, gives J.
  p.Tipo = documento.size() == 11 ? 'F' : 'J';
  blo.Gravar();
  return p.Idpessoa();
}

int32_t ObterTransportador(db::TConnection& conector, const nfe::TNFe& nota) {
  const nfe::TTransporta& t = nota.Transp.Transporta;
  ublo_pessoas::TPessoasBlo blo(conector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const std::string documento = ApenasDigitos(t.CNPJCPF);
  if (TPessoaDto* achada = blo.SelectByCpfCnpj(documento)) return achada->Idpessoa();
  TPessoaDto& p = *registro;
  p.Clear();
  PapeisNao(p);
  p.Tptransportador = 'S';
  p.Status = 'A';
  p.Razaosocial = p.Nomefantasia = t.xNome;
  p.Cpfcnpj = documento;
  p.Rgie = t.IE;
  // The vehicle is taken from this note at the insert only; a carrier found above keeps the plate
  // already registered.
  p.Placaveiculo = nota.Transp.veicTransp.placa;
  p.Ufveiculo = nota.Transp.veicTransp.UF;
  p.Rntc = nota.Transp.veicTransp.RNTC;
  p.Tipo = documento.size() == 11 ? 'F' : 'J';
  blo.Gravar();
  return p.Idpessoa();
}

}  // namespace inbound
