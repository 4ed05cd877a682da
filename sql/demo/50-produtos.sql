-- Product catalogue of the demo: 4,000 products (ids 1001 to 5000) spread over segments and the
-- sale flag, so the product-access rebuild of the restricted users takes a few seconds and its
-- progress window is seen. Statements end with ";" at the end of a line.
--   segment 2 (CT_OUTROS_2): every third product; segment 4: every seventh; segment 5: every
--   second; for sale (ST_VENDA): three products in four.
-- The demo user 1 (segments 2 and 4) gets about 1,700 of them, user 2 "maria" (sale only)
-- 3,000, user 3 "estoque" (segment 5 and for sale) 1,000.
insert into CAD_PRODUTO (ID_PRODUTO, NM_PRODUTO, CT_OUTROS_2, CT_OUTROS_3, CT_OUTROS_4,
    CT_OUTROS_5, CT_OUTROS_6, CT_OUTROS_7, CT_OUTROS_8, CT_OUTROS_9, ST_VENDA)
with recursive DIGITO (N) as (
    select 0 from RDB$DATABASE
    union all
    select N + 1 from DIGITO where N < 9)
select ID, 'Produto de demonstração ' || ID,
    iif(mod(ID, 3) = 0, 'S', 'N'), 'N', iif(mod(ID, 7) = 0, 'S', 'N'),
    iif(mod(ID, 2) = 0, 'S', 'N'), 'N', 'N', 'N', 'N', iif(mod(ID, 4) = 0, 'N', 'S')
from (select 1001 + M.N * 1000 + C.N * 100 + D.N * 10 + U.N as ID
      from DIGITO M cross join DIGITO C cross join DIGITO D cross join DIGITO U
      where M.N < 4);

-- A third restricted user, by segment and sale together.
insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_OPERACIONAL, ST_COMERCIAL,
    ST_ADMINISTRATIVO, ST_FINANCEIRO, ST_COMPRA, ST_FATURAMENTO, ST_OS, ST_RH,
    ST_AVISAR_PEND_DEPTO, ST_RESTRICAO_PRO_SEG, ST_RESTRICAO_PRO_VENDA, CT_OUTROS_2,
    CT_OUTROS_3, CT_OUTROS_4, CT_OUTROS_5, CT_OUTROS_6, CT_OUTROS_7, CT_OUTROS_8, CT_OUTROS_9)
values (3, 'João do Estoque', 'estoque', 'S', 'N', 'N', 'N', 'S', 'N', 'N', 'N',
    'N', 'S', 'S', 'N', 'N', 'N', 'S', 'N', 'N', 'N', 'N');

-- The demo user's list as an earlier rebuild left it: products 1001 to 2000, about half of
-- which its segments no longer allow (the rebuild deletes those and keeps the others).
insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO)
select 1, ID_PRODUTO, iif(mod(ID_PRODUTO, 2) = 0, 'I', 'M')
from CAD_PRODUTO where ID_PRODUTO between 1001 and 2000;

commit;
