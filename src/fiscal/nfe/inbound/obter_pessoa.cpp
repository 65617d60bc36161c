/*
 * Finds or creates the person records an NF-e refers to: its emitter, its recipient and its
 * carrier. Each of the three public lookups reduces the document number to digits and returns the
 * id of a record already stored under it. Otherwise it fills the DTO taken from a local
 * TPessoasBlo, saves it and returns the id read back from that DTO. A record that is found is
 * returned as it stands, so nothing from the note, not even the role, is merged into it.
 */
#include "fiscal/nfe/inbound/obter_pessoa.h"

#include <memory>

#include "entities/ublo_pessoas.h"
#include "fiscal/nfe/model/nfe_document.h"
#include "fiscal/toolkit/text_number.h"

namespace inbound {

// A CEP held as a number has lost its leading zeros, so they are put back: 1310100 gives
// "01310100". Zero or a negative number means no CEP and gives "".
std::string CepOitoDigitos(int cep) {
  if (cep <= 0) return "";
  std::string texto = std::to_string(cep);
  return texto.size() >= 8 ? texto : std::string(8 - texto.size(), '0') + texto;
}

namespace {

// Must run after Clear and before the caller sets its one role to 'S', which it would otherwise
// wipe.
void PapeisNao(TPessoaDto& p) {
  p.Tpcliente = p.Tpfornecedor = p.Tptransportador = p.Tpfuncionario = p.Tpvendedor = p.Tpcredenciada =
      p.Tpbeneficiario = p.Tpfinanceira = 'N';
}

// City and country codes of zero or below count as absent: the city code becomes empty, the
// country code "1058".
void Endereco(TPessoaDto& p, const nfe::TEndereco& e) {
  p.Codcidade = e.cMun > 0 ? std::to_string(e.cMun) : "";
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

}  // namespace

int32_t CadastrarFornecedor(db::TConnection& conector, const nfe::TNFe& nota) {
  ublo_pessoas::TPessoasBlo blo(conector);
  // Takes ownership of the DTO. Gravar has no argument, so what is written into this object is
  // what reaches the save.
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
  Endereco(p, nota.Emit.EnderEmit);
  blo.Gravar();
  return p.Idpessoa();
}

// The recipient's role depends on the direction of the note: a customer when tpNF is tnSaida, a
// supplier otherwise.
int32_t ObterPessoa(db::TConnection& conector, const nfe::TNFe& nota) {
  ublo_pessoas::TPessoasBlo blo(conector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const std::string documento = ApenasDigitos(nota.Dest.CNPJCPF);
  if (TPessoaDto* achada = blo.SelectByCpfCnpj(documento)) return achada->Idpessoa();
  TPessoaDto& p = *registro;
  p.Clear();
  PapeisNao(p);
  (nota.Ide.tpNF == tnSaida ? p.Tpcliente : p.Tpfornecedor) = 'S';
  p.Status = 'A';
  p.Razaosocial = p.Nomefantasia = nota.Dest.xNome;
  p.Cpfcnpj = documento;
  p.Rgie = nota.Dest.IE;
  p.Im = nota.Dest.IM;
  p.Email = nota.Dest.Email;
  Endereco(p, nota.Dest.EnderDest);
  // Eleven digits are a CPF, hence a natural person; any other length gives 'J'.
  p.Tipo = documento.size() == 11 ? 'F' : 'J';
  blo.Gravar();
  return p.Idpessoa();
}

// The vehicle's plate, state and RNTC come from veicTransp, beside the carrier's own group, and no
// address is filled.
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
  p.Placaveiculo = nota.Transp.veicTransp.placa;
  p.Ufveiculo = nota.Transp.veicTransp.UF;
  p.Rntc = nota.Transp.veicTransp.RNTC;
  p.Tipo = documento.size() == 11 ? 'F' : 'J';
  blo.Gravar();
  return p.Idpessoa();
}

}  // namespace inbound
