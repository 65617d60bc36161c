/*
 * Loads the promotion items valid at the current moment and looks up a product's promotional price
 * among them. GetPromocao must run before VerificarPromocao, which reads nothing but the loaded
 * list. The date range is judged by the query and the hour range in the loop, once per load, so a
 * list kept for long goes stale on both; the weekday is judged afresh at each lookup.
 */
#include "sale/promocao.h"

#include <cmath>

#include "platform/db/query.h"
#include "platform/rtl/datetime.h"

namespace {

constexpr int kSegundosDoDia = 24 * 60 * 60;

// Whole seconds of the day: the range is judged to the second.
int SegundosDoDia(TDateTime valor) {
  // Drops the date part, so a bare time and a full timestamp compare alike.
  const double fracao = valor - std::floor(valor);
  // The small addition absorbs binary rounding: 08:00 is a third of a day, and a product of
  // 28799.9999999 must still give 28800.
  return static_cast<int>(std::floor(fracao * kSegundosDoDia + 1e-6));
}

}  // namespace

const std::string& TProduto::Dia(int diaDaSemana) const {
  switch (diaDaSemana) {
    case 1: return Domingo;
    case 2: return Segunda;
    case 3: return Terca;
    case 4: return Quarta;
    case 5: return Quinta;
    case 6: return Sexta;
    default: return Sabado;
  }
}

void TPromocao::GetPromocao(db::TConnection& fConector) {
  Produtos.Clear();
  db::TQuery q(fConector,
               "SELECT p.hrInicio, p.hrFim, i.idProduto, i.valVenda, p.domingo, p.segunda, p.terca, p.quarta,\n"
               "       p.quinta, p.sexta, p.sabado\n"
               "  FROM promocao p\n"
               " INNER JOIN promocao_itens i ON i.idPromocao = p.idPromocao\n"
               " WHERE CURDATE() BETWEEN p.dtInicio AND p.dtFim\n"
               " ORDER BY p.idPromocao, i.idPromocaoItens");
  q.Open();
  const int agora = SegundosDoDia(Now());
  for (; !q.Eof(); q.Next()) {
    const int inicio = q.IsNull(0) ? 0 : SegundosDoDia(q.Field(0).AsDateTime());
    // A missing end becomes 86399, which is 23:59:59.
    const int fim = q.IsNull(1) ? kSegundosDoDia - 1 : SegundosDoDia(q.Field(1).AsDateTime());
    if (agora < inicio || agora > fim) continue;
    auto* item = new TProduto();
    item->IdProduto = q.Field(2).AsInt64();
    item->ValVenda = q.IsNull(3) ? Currency() : q.Field(3).AsCurrency();
    // Same order as query columns 4 to 10: d = 0 is domingo, d = 6 is sabado.
    std::string* dias[] = {&item->Domingo, &item->Segunda, &item->Terca, &item->Quarta,
                           &item->Quinta,  &item->Sexta,   &item->Sabado};
    for (int d = 0; d < 7; ++d) *dias[d] = q.IsNull(4 + d) ? std::string() : q.Field(4 + d).AsString();
    Produtos.Add(item);
  }
}

bool TPromocao::VerificarPromocao(int64_t id) {
  const int hoje = DayOfWeek(Date());
  for (const TProduto* item : Produtos) {
    // With the product in several running promotions, the first in load order wins.
    if (item->IdProduto != id || item->Dia(hoje) != "S") continue;
    ValorVenda = item->ValVenda;
    return true;
  }
  return false;
}
