/*
 * Reads the clock for stock exits and keeps an exit time from falling before the emission on the
 * same day.
 */
#include "entities/instante_saida.h"

TDateTime InstanteSaidaEstoque() { return Now(); }

void MarcarHoraEmissao(db::TQueryDataSet& mov) {
  const TDateTime agora = Now();
  mov.FieldByName("hrEmissao") = Variant::Time(TimeOf(agora));
  if (mov.FieldByName("modoMov").AsString() != "S" || mov.FieldByName("dtMovimentacao").IsNull()) return;
  const TDateTime dia = DateOf(mov.FieldByName("dtMovimentacao").AsDateTime());
  const TDateTime emissao =
      mov.FieldByName("dtEmissao").IsNull() ? DateOf(agora) : DateOf(mov.FieldByName("dtEmissao").AsDateTime());
  if (dia != emissao) return;
  const bool semHora = mov.FieldByName("hrMovimentacao").IsNull();
  // With the emission at 10:07, an exit at 10:00 or without an hour becomes 10:07, while 10:30
  // stays.
  if (!semHora && TimeOf(mov.FieldByName("hrMovimentacao").AsDateTime()) >= TimeOf(agora)) return;
  mov.FieldByName("hrMovimentacao") = Variant::Time(TimeOf(agora));
}
