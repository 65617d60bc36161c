/*
 * Builds the queries behind the counter sale's lookup lists, puts a sale on hold and checks the
 * status of the tax authority's service. The list functions open no query themselves: each returns
 * a TPedidoEscolha that carries the connection, the SQL and the columns to hide.
 * ChaveClienteDigitada turns typed text into the kind of optional key that ListaClientes takes.
 */
#include "sale/consultas_venda_balcao.h"

#include <exception>

#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "emission/emissor_nfe_factory.h"
#include "entities/pessoa_dto.h"
#include "entities/venda_dto.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "sale/venda.h"

namespace {

// Stores only the address of the connection, so the connection must outlive the request.
TPedidoEscolha Pedido(db::TConnection& conexao, const char* titulo) {
  TPedidoEscolha p;
  p.Conector = &conexao;
  p.Titulo = titulo;
  return p;
}

}  // namespace

TPedidoEscolha ListaVendas(db::TConnection& conexao) {
  TPedidoEscolha p = Pedido(conexao, "Lista auxiliar de Vendas");
  // Codigo is padded text for display (sale 123 shows as 00000123), and a type outside the three
  // of the CASE comes out as NULL. The left joins keep sales whose customer or salesperson has no
  // row in pessoas.
  p.SQL = std::string(
              "SELECT\n"
              "  LPAD(v.idVenda, 8, '0') AS `Codigo`,\n"
              "  v.idVenda,\n"
              "  CONCAT(LPAD(COALESCE(v.idCliente, 0), 4, '0'), ' - ', COALESCE(p1.razaoSocial, v.razaoSocial, ''))"
              " AS `Cliente`,\n"
              "  CASE v.tipo WHEN 'ESP' THEN 'ESPERA' WHEN 'NOR' THEN 'NORMAL' WHEN 'PET' THEN 'PET' END AS `Tipo`,\n"
              "  v.dtVenda AS `Dt. Venda`,\n"
              "  v.vTotal AS `Total`\n"
              "FROM vendas v\n"
              "LEFT JOIN pessoas p1 ON p1.idPessoa = v.idCliente\n"
              "LEFT JOIN pessoas p2 ON p2.idPessoa = v.idVendedor\n"
              "WHERE v.status IN ('A', 'V')\n"
              "  AND ") +
          CondicaoBusca(
              {"v.idVenda", "p1.razaoSocial", "v.idVendedor", "p2.razaoSocial", "v.tipo", "v.dtVenda", "v.idCliente"});
  // The plain number is selected beside the padded Codigo so that the choice yields the key
  // itself.
  p.Ocultos = {"idVenda"};
  return p;
}

TPedidoEscolha ListaClientes(db::TConnection& conexao, std::optional<int32_t> chave) {
  TPedidoEscolha p = Pedido(conexao, "Lista auxiliar de Cliente");
  p.SQL =
      "SELECT\n"
      "  c.idPessoa AS `Id. Cliente`,\n"
      "  c.tipo,\n"
      "  c.razaoSocial AS `Razão Social`,\n"
      "  c.nomeFantasia AS `Nome Fantasia`,\n"
      "  c.cpfCnpj AS `CPF / CNPJ`,\n"
      "  c.rgIe AS `RG / IE`,\n"
      "  i.uf,\n"
      "  i.cidade,\n"
      "  c.bairro,\n"
      "  c.logradouro,\n"
      "  c.numero AS `Número`,\n"
      "  c.complemento,\n"
      "  c.pDesconto\n"
      "FROM pessoas c\n"
      "LEFT JOIN cidades i ON i.codCidade = c.codCidade\n"
      "WHERE c.tpCliente = 'S'\n"
      "  AND c.status = 'A'\n"
      "  AND ";
  if (chave) {
    // A known key replaces the operator's search, but the tpCliente and status conditions still
    // apply, so an inactive customer is not found by key either.
    p.SQL += "c.idPessoa = :idPessoa\n";
    p.Parametros = {{"idPessoa", Variant(*chave)}};
  } else {
    p.SQL += CondicaoBusca({"c.idPessoa", "c.tipo", "c.razaoSocial", "c.nomeFantasia", "c.cpfCnpj", "c.rgIe", "i.uf",
                    "i.cidade", "c.bairro", "c.logradouro", "c.numero", "c.complemento"});
  }
  p.SQL += "ORDER BY c.idPessoa";
  p.Ocultos = {"pDesconto"};
  return p;
}

TPedidoEscolha ListaCidades(db::TConnection& conexao, const std::string& uf) {
  TPedidoEscolha p = Pedido(conexao, "Lista auxiliar de Cidades");
  p.SQL = std::string(
              "SELECT\n"
              "  uf AS `UF`,\n"
              "  cidade AS `Cidade`,\n"
              "  codCidade AS `Cod. Cidade`\n"
              "FROM cidades\n"
              "WHERE uf = :uf\n"
              "  AND ") +
          CondicaoBusca({"cidade"}) + "ORDER BY cidade";
  p.Parametros = {{"uf", Variant(uf)}};
  p.Ocultos = {"UF", "Cod. Cidade"};
  return p;
}

std::optional<int32_t> ChaveClienteDigitada(const std::string& texto) {
  const std::string chave = Trim(texto);
  if (chave.empty()) return std::nullopt;
  // Nine digits at most stay below the int32_t limit (999999999 against 2147483647), so stoi
  // cannot overflow. Signs and letters fail the digit test: "-5" and "12a" give -1, while "0042"
  // gives 42.
  if (chave.size() > 9 || chave.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int32_t valor = std::stoi(chave);
  return valor > 0 ? valor : -1;
}

TReturnBoolean GravarVendaEspera(TVenda& venda, const std::string& nome, const std::string& cpfCnpj) {
  // The fields are changed in place through this reference, before Gravar runs, and are not put
  // back when it reports an error.
  TVendaDto& dados = venda.GetDados();
  dados.Tipo = "ESP";
  dados.DtVenda = Date();
  dados.HrVenda = TimeOf(Now());
  dados.Status = svAberta;
  // Without a customer record the typed name and document are passed over and the rest of the sale
  // is still saved.
  if (dados.Cliente) {
    dados.Cliente->Razaosocial = nome;
    dados.Cliente->Cpfcnpj = SomenteNumeros(cpfCnpj);
  }
  return venda.Gravar();
}

// An empty answer does not prove that the service is up: it also stands for a disabled NFCe, a
// missing emitter and any std::exception on the way, so a failing check does not stop the caller.
std::string VerificarStatusSefaz(db::TConnection& conexao) {
  try {
    if (!GetConfig("NFCe", "ativado", false, conexao).AsBoolean()) return {};
    nfe::TEmissorNFe* emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFe, conexao, nfe::toEmissao);
    if (!emissor) return {};
    const TReturnBoolean r = emissor->ConsultaServico();
    if (r.HasError) return "Erro ao verificar comunicação com o servidor da Sefaz.\r" + r.Mensage;
  } catch (const std::exception&) {
  }
  return {};
}
