-- Commercial operations pending in the demo user's departments (user 1 works in all eight): the
-- start-up notice gets its department entry, and scripts/demo-pendencia.sh makes one more
-- pending while the demo runs, which the watch announces in its notice window.
-- No operation nature is set, so the document checks do not count these rows.

insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (40, -349);
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (41, -345);
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (42, -350);
-- A situation of no department of the user's.
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (49, -9999);

insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (401, 40);
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (402, 41);
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (4023, 42);
-- Waiting outside the user's departments; scripts/demo-pendencia.sh moves it into one. Its id
-- occurs inside 4023 above, which once hid it from the watch.
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (23, 49);
